// SPDX-License-Identifier: MIT
// The main window's wiring: what reaches the conversion and the settings file from which event,
// what the fields select, and what the error box shows. Every test starts a window of its own in
// a fresh working directory, where the window keeps its "savc".

#include "settings/settings.h"
#include "window/application.h"
#include "window/error_display.h"
#include "window/main_window.h"
#include "window/selecting_entry.h"
#include "window/translation.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>

namespace bitremap {
namespace {

// Drives a real window through simulated mouse, keyboard and clipboard input, then compares its
// fields, the bytes of "savc" and the text of message boxes with expected values. QTest calls
// init() before and cleanup() after each test row, so a row has its own folder and a window that
// is built but not yet shown. A test therefore prepares "savc" first and shows the window
// afterwards, since showing it is what loads the file. Because an error box blocks the action that
// opened it, a BoxCloser must exist before that action; it records the box and closes it from
// within. The name lists here fix the order in which tests read, write and compare the entries.
const QStringList kEntryNames = {"a1", "b1", "c1", "d1", "e1", "f1", "g1", "h1",
                                 "a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2"};
// Nineteen stops: the sixteen entries in file order, the two lines and the button. The button
// comes last and is the one stop that is not a SelectingEntry, which is why the selection check in
// the Tab test expects one item fewer than this list has.
const QStringList kTabOrder = kEntryNames + QStringList{"Edit1", "Edit2", "Button1"};
const QStringList kDefaultEntries = {"0", "1", "2", "3", "4", "5", "6", "7",
                                     "0", "1", "2", "3", "4", "5", "6", "7"};
// Sources ascend and destinations descend, so bit k moves to bit 7 - k. For example 0x01 becomes
// 0x80, and 0x54 (01010100) becomes 0x2A (00101010). The table differs from the default one only
// in its second half.
const QStringList kReversedEntries = {"0", "1", "2", "3", "4", "5", "6", "7",
                                      "7", "6", "5", "4", "3", "2", "1", "0"};

// The name is relative, so this reads from the folder that init() made current. The placeholder
// text keeps a file that cannot be opened apart from an empty one when a comparison fails.
QByteArray ReadSettingsFile() {
    QFile file(QStringLiteral("savc"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no savc)");
}

// Must run before the window is shown if the window is to load these bytes. The check macros
// return from this helper alone: after a failure here the calling test is marked as failed but its
// next statements still run.
void WriteSettingsFile(const QByteArray& bytes) {
    QFile file(QStringLiteral("savc"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Worked out anew at each call, because boxShowsLongPathWhole changes the working directory after
// init(). The path is made absolute without following links, so it also works while "savc" is a
// link to itself.
QString SettingsFilePath() {
    return QDir::current().absoluteFilePath(QStringLiteral("savc"));
}

// What an error box showed, read while it was open.
struct ShownBox {
    QString title;
    QString text;   // as the user reads it, without the zero-width spaces that let it wrap
    QString copied; // what selecting the whole text and pressing Ctrl+C copies
    QMessageBox::Icon icon;
    QStringList buttons;
    Qt::TextInteractionFlags textFlags;
    // Whether the tested window, not the box, was visible at that moment. It tells a box shown
    // during start-up from one shown over the open window.
    bool windowVisible;
    QRect geometry; // without the frame, which the window system adds
    // The part of the screen that is free for windows, without panels and the like; the box's
    // geometry must lie inside it.
    QRect screen;
};

// Closes the error box from inside the box's own event loop, keeping what it showed: set it up
// before the action that may show a box, then look at box().
class BoxCloser {
public:
    // The window is only asked whether it is visible and must outlive the closer. A timer of
    // interval zero fires as soon as an event loop has nothing else to do, and that includes the
    // nested loop of a modal box, so the callback runs while the opening action is still blocked.
    // Until a box is found, each firing just looks and returns.
    explicit BoxCloser(const QWidget* window) : window_(window) {
        timer_.setInterval(0);
        timer_.callOnTimeout([this] { CloseOpenBox(); });
        timer_.start();
    }

    // The box shown since the closer was set up, if any; stops looking for one.
    const std::optional<ShownBox>& box() {
        // One more round of events lets a box that is still queued open and be closed before the
        // answer is given. The result is a reference into this object, so the closer has to stay
        // alive while a test reads it.
        QCoreApplication::processEvents();
        timer_.stop();
        return box_;
    }

private:
    void CloseOpenBox() {
        // Null when no modal widget is open, and also when the modal widget is not a message box.
        // In both cases the timer goes on running and the next firing looks again.
        auto* messageBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (messageBox == nullptr)
            return;
        QStringList buttons;
        for (QAbstractButton* button : messageBox->buttons())
            buttons += button->text();
        // The values follow the declaration order of ShownBox, and braces evaluate them from left
        // to right. CopiedText changes the label's selection, the focus and the clipboard, so
        // everything has to be read while the box is still open. The zero-width spaces are removed
        // from the displayed text alone; the copied text is kept as the clipboard gave it.
        box_ = ShownBox{messageBox->windowTitle(),
                        QString(messageBox->text()).remove(u'\u200B'),
                        CopiedText(messageBox),
                        messageBox->icon(),
                        buttons,
                        messageBox->textInteractionFlags(),
                        window_->isVisible(),
                        messageBox->geometry(),
                        messageBox->screen()->availableGeometry()};
        // One closer handles one box: the timer stops before accept() ends the box's loop and lets
        // the blocked action continue. A test that expects a further box needs a new closer.
        timer_.stop();
        messageBox->accept();
    }

    static QString CopiedText(QMessageBox* messageBox) {
        // The object name that Qt itself gives to the text label of a message box. If the label is
        // not found, the returned marker makes the comparison of the copied text fail with a
        // readable value instead of dereferencing null.
        auto* label = messageBox->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label == nullptr)
            return QStringLiteral("(no label)");
        // Emptied first, so that a copy that does not happen yields an empty string and not the
        // text left by an earlier test.
        QGuiApplication::clipboard()->clear();
        // The length is that of the label's own text, which still includes the zero-width spaces.
        // Selection and focus both come before the key press, since Ctrl+C copies what is selected
        // in the label.
        label->setSelection(0, static_cast<int>(label->text().size()));
        label->setFocus();
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        QCoreApplication::processEvents();
        return QGuiApplication::clipboard()->text();
    }

    const QWidget* window_;
    QTimer timer_;
    std::optional<ShownBox> box_;
};

// Writes down, in order, each handler event that reaches the application ("handler") and each
// error box that opens ("box").
class HandlerRecorder : public QObject {
public:
    // A filter on the application object sees events before their receivers do, whichever object
    // of this thread they are meant for. QObject's destructor takes the filter out again, so
    // recording ends with this object's scope.
    HandlerRecorder() { qApp->installEventFilter(this); }

    const QStringList& log() const { return log_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The range that Qt reserves for an application's own event types. Together with the check
        // for qApp as the receiver this separates handler events from Qt's built-in ones and from
        // custom events sent to other objects.
        const bool own = event->type() >= QEvent::User && event->type() <= QEvent::MaxUser;
        if (watched == qApp && own)
            log_ += QStringLiteral("handler");
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr)
            log_ += QStringLiteral("box");
        // False passes the event on, so recording does not change what the window does.
        return false;
    }

private:
    QStringList log_;
};

// The caption every box of this test shows: the test program's own title.
const QString kBoxTitle = QStringLiteral("window_test");

// The file's content for entries, one CR LF line each.
QByteArray SettingsFileOf(const QStringList& entries) {
    // join() puts line ends only between the entries; the one added here ends the last line too.
    // Two entries "0" and "1" would give "0\r\n1\r\n".
    return (entries.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// A font header as font libraries for small displays write them: comments that hold hex
// numbers and x's, a size, a name with digits and x's, and PROGMEM.
const QString kFontHeader = QStringLiteral("// Font 5x8, two glyphs\n"
                                           "#include <avr/pgmspace.h>\n"
                                           "#define FONT5X8_WIDTH 0x05\n"
                                           "\n"
                                           "static const uint8_t font5x8[2 * 5] PROGMEM = {\n"
                                           "    0x3E, 0x51, 0x49, 0x45, 0x3E, // 0x30 '0'\n"
                                           "    0x00, 0x42, 0x7F, 0x40, 0x00, /* 0x31 '1', box */\n"
                                           "};\n");
// The ten values between the braces and nothing else: the 0x05 of the #define, the 2 * 5 in the
// brackets and the 0x30 and 0x31 in the comments do not appear. Values are written without leading
// zeros, so 0x00 turns into 0x0, and a comma and a blank follow each one, the last included.
const QString kFontHeaderItems =
    QStringLiteral("0x3E, 0x51, 0x49, 0x45, 0x3E, 0x0, 0x42, 0x7F, 0x40, 0x0, ");

// Looks the action up by its text, with the ampersand that marks the access key. Null means that
// the field does not offer it.
QAction* PasteValuesOnlyAction(const QWidget* field) {
    const QList<QAction*> actions = field->actions();
    const auto found = std::find_if(actions.begin(), actions.end(), [](const QAction* action) {
        return action->text() == QStringLiteral("Paste &Values Only");
    });
    return found == actions.end() ? nullptr : *found;
}

// What stands at "savc" where the load fails; each fails for root too, whom no permission bit
// stops.
enum class Unreadable { linkToItself, namedPipe };

// Needs a folder without a "savc". The link's target is its own name, so resolving it never ends
// and opening it fails; the pipe is refused for not being a regular file.
void MakeUnreadableSettingsFile(Unreadable kind) {
    if (kind == Unreadable::linkToItself)
        QVERIFY(QFile::link(QStringLiteral("savc"), QStringLiteral("savc")));
    else
        QCOMPARE(::mkfifo("savc", 0644), 0);
}

// The two causes differ only in the reason: for the link it is the system's own error text, for
// the pipe a text of the program. Call it while the working directory is the one that the window
// loads from, because the message names the absolute path.
QString LoadFailure(Unreadable kind) {
    const QString reason = kind == Unreadable::linkToItself
                               ? QStringLiteral("Too many levels of symbolic links")
                               : QStringLiteral("Not a regular file");
    return "Cannot open file \"" + SettingsFilePath() + "\". " + reason + ".";
}

// Still the thing the load failed on.
bool IsUnreadableSettingsFile(Unreadable kind) {
    // symLinkTarget() gives an absolute path even though the link was made with a relative one,
    // hence the comparison with SettingsFilePath().
    const QFileInfo file(QStringLiteral("savc"));
    if (kind == Unreadable::linkToItself)
        return file.isSymLink() && file.symLinkTarget() == SettingsFilePath();
    // lstat() looks at the name itself, so a link that points to a pipe would not pass for the
    // pipe.
    struct stat info {};
    return ::lstat("savc", &info) == 0 && S_ISFIFO(info.st_mode);
}

// How the entries change between a failed load and the save.
enum class Change { none, oneEntry, oneEntryAndBack };

} // namespace

// QTest runs the private slots in the order of their declaration, and a slot whose name ends in
// _data supplies the rows for the test of the same name. The helpers below stand under plain
// "private", which keeps them from being run as tests. A new test has to be declared among the
// slots, or it is never called.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsWithDefaultsWithoutSettingsFile();
    void startsWithTableFromSettingsFile();
    void startsWithDefaultsAfterBoxWhenSettingsFileUnreadable();
    void hasHintAndButtonTexts();
    void controlsHaveOwnAccessibleNames();
    void hintShowsWholeOnTwoLines();
    void rowLettersLabelTheirFields();
    void windowHasTheRoleOfAWindow();
    void accessibleTextsFollowSystemLanguage();
    void russianTranslationCoversEveryText();

    void tabWalksFieldsAndSelectsWholeText();
    void shiftTabSelectsWholeText();
    void mouseSelects_data();
    void mouseSelects();
    void typingAfterClickReplacesEntry();

    void keyPressesButtonOnlyWhenFocused_data();
    void keyPressesButtonOnlyWhenFocused();
    void convertsInputWithTable();
    void convertsEmptyInputToEmptyOutput();
    void convertsInputWhole_data();
    void convertsInputWhole();
    void failedConversionKeepsOutputAndShowsBox_data();
    void failedConversionKeepsOutputAndShowsBox();
    void boxShowsLongTextWhole_data();
    void boxShowsLongTextWhole();
    void boxShowsLongPathWhole();
    void boxShowsWholeMessageOfEveryError_data();
    void boxShowsWholeMessageOfEveryError();
    void everyHandlerRunsAsHandlerEvent_data();
    void everyHandlerRunsAsHandlerEvent();

    void loadShowsEveryLineAsItsEntry_data();
    void loadShowsEveryLineAsItsEntry();
    void closeSavesTable();
    void closeWithoutChangeSavesAfterLoad_data();
    void closeWithoutChangeSavesAfterLoad();
    void failedCloseShowsBoxAndKeepsWindowOpen();
    void closeAfterFailedLoadLeavesFileAndCloses_data();
    void closeAfterFailedLoadLeavesFileAndCloses();
    void closeAfterFailedLoadSavesOnlyChangedTable_data();
    void closeAfterFailedLoadSavesOnlyChangedTable();
    void silentSaveAfterFailedLoadWaitsForChange();
    void entriesTakePastedLinesAsOneLine_data();
    void entriesTakePastedLinesAsOneLine();
    void boxNamesLackOfMemory_data();
    void boxNamesLackOfMemory();

    void pasteValuesOnlyTakesTheValuesOfCText_data();
    void pasteValuesOnlyTakesTheValuesOfCText();
    void pastedValuesConvertWithTheTable();
    void pasteValuesOnlyShowsWhatTheTextLacks_data();
    void pasteValuesOnlyShowsWhatTheTextLacks();
    void pasteValuesOnlyIsOfferedInTheInputLineAlone();
    void pasteValuesOnlyFollowsTheClipboard();

private:
    // A new window, shown and active, with no error box at its start.
    void OpenWindow();
    // Opens the window on a "savc" that fails to load, and checks the box that says so.
    void OpenWindowAfterFailedLoad(Unreadable kind);
    template <class Widget = SelectingEntry>
    Widget* Control(const QString& name) const {
        // Only direct children of the window are searched, by object name and type. The names are
        // therefore part of what the tests depend on: renaming a control or moving it into a
        // container makes this return null. SelectingEntry, the default type, fits the sixteen
        // entries as well as Edit1 and Edit2; labels and the button need their type given.
        return window_->findChild<Widget*>(name, Qt::FindDirectChildrenOnly);
    }
    QStringList EntryTexts() const;
    void SetEntryTexts(const QStringList& texts);
    void PressButton();
    // Puts text on the clipboard and presses Ctrl+Shift+V in the input line.
    void PasteValuesOnly(const QString& text);

    // Held by pointer so that init() can make a new folder and window for each row and cleanup()
    // can end them in a chosen order.
    std::unique_ptr<QTemporaryDir> folder_;
    QString previousFolder_;
    std::unique_ptr<TForm1> window_;
};

void WindowTest::init() {
    // The old working directory is remembered before the switch, since cleanup() has to return to
    // it. The window is built last but not shown, and it has not read "savc" yet, which leaves a
    // test time to put a file, a link or a pipe there.
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    previousFolder_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder_->path()));
    window_ = std::make_unique<TForm1>();
}

void WindowTest::cleanup() {
    // The window goes first, while its folder still exists and is still current. The process then
    // leaves the folder before it is deleted, so that the next test does not start in a directory
    // that is gone.
    window_.reset();
    QDir::setCurrent(previousFolder_);
    folder_.reset();
}

void WindowTest::OpenWindow() {
    // Set up before show(), so that an unexpected box is closed and reported by the last check
    // instead of holding up the whole run. Waiting until the window is active matters for the
    // tests that press keys or ask which widget has the focus.
    BoxCloser closer(window_.get());
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QVERIFY(!closer.box());
}

// Leaves the window open with the default table, the state from which the tests of saving after a
// failed load begin. The expected box is closed along the way, so a test that acts further has to
// set up a closer of its own.
void WindowTest::OpenWindowAfterFailedLoad(Unreadable kind) {
    MakeUnreadableSettingsFile(kind);
    BoxCloser closer(window_.get());
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    const std::optional<ShownBox>& box = closer.box();
    QVERIFY(box);
    QCOMPARE(box->text, LoadFailure(kind));
    QCOMPARE(EntryTexts(), kDefaultEntries);
}

QStringList WindowTest::EntryTexts() const {
    QStringList texts;
    // The result follows kEntryNames, so index 0 is a1, index 8 is a2 and index 15 is h2, the same
    // order as the lines of "savc".
    for (const QString& name : kEntryNames)
        texts += Control(name)->text();
    return texts;
}

void WindowTest::SetEntryTexts(const QStringList& texts) {
    // Expects sixteen texts, one for each name. They are set by program and not typed, so the
    // filtering of pasted text is not what these tests exercise.
    for (qsizetype k = 0; k < kEntryNames.size(); ++k)
        Control(kEntryNames[k])->setText(texts[k]);
}

void WindowTest::PressButton() {
    QTest::mouseClick(Control<QPushButton>("Button1"), Qt::LeftButton);
}

void WindowTest::startsWithDefaultsWithoutSettingsFile() {
    OpenWindow();
    QCOMPARE(EntryTexts(), kDefaultEntries);
    QCOMPARE(Control("Edit1")->text(), QString());
    QCOMPARE(Control("Edit2")->text(), QString());
    // The Tab tests build on this starting point: from the button the first Tab wraps round to a1,
    // and Shift+Tab goes back to Edit2.
    QCOMPARE(QApplication::focusWidget(), Control<QPushButton>("Button1"));
    // Opening the window alone writes nothing; the file first appears with a save.
    QVERIFY(!QFile::exists(QStringLiteral("savc")));
}

void WindowTest::startsWithTableFromSettingsFile() {
    // The third line ends with LF alone and the others with CR LF, and both are accepted. The
    // empty second line and " x" with its leading blank show that a load takes entries as they
    // are, without checking that they are numbers; that happens only when a value is converted.
    WriteSettingsFile(
        "5\r\n\r\n x\n0\r\n1\r\n2\r\n3\r\n4\r\n7\r\n6\r\n5\r\n4\r\n3\r\n2\r\n1\r\n0\r\n");
    OpenWindow();
    QCOMPARE(EntryTexts(), (QStringList{"5", "", " x", "0", "1", "2", "3", "4", "7", "6", "5", "4",
                                        "3", "2", "1", "0"}));
}

void WindowTest::startsWithDefaultsAfterBoxWhenSettingsFileUnreadable() {
    // A link to itself cannot be opened even by root, whom no permission bit stops.
    QVERIFY(QFile::link(QStringLiteral("savc"), QStringLiteral("savc")));
    BoxCloser closer(window_.get());
    window_->show();
    const std::optional<ShownBox>& box = closer.box();
    QVERIFY(box);
    QCOMPARE(box->title, kBoxTitle);
    QCOMPARE(box->text,
             "Cannot open file \"" + SettingsFilePath() + "\". Too many levels of symbolic links.");
    // The snapshot was taken while the box was open, so it proves the order: first the box, then
    // the window. The check after it confirms that the failed load did not keep the window from
    // opening.
    QVERIFY2(!box->windowVisible, "the box comes before the window");
    QVERIFY(window_->isVisible());
    QCOMPARE(EntryTexts(), kDefaultEntries);
}

void WindowTest::hasHintAndButtonTexts() {
    OpenWindow();
    QCOMPARE(Control<QPushButton>("Button1")->text(), QStringLiteral("ok"));
    QCOMPARE(Control<QLabel>("Label17")->text(),
             QStringLiteral("цифры должны быть в шестнадцатиричном виде пример - 0x01, 0x54 0x3"));
    QStringList letters;
    // Labels 1 to 8 stand for the source column and 9 to 16 for the destination column, hence the
    // letters a to h twice. Label17 is the hint and is checked on its own.
    for (int k = 1; k <= 16; ++k)
        letters += Control<QLabel>(QStringLiteral("Label%1").arg(k))->text();
    QCOMPARE(letters.join(QString()), QStringLiteral("abcdefghabcdefgh"));
}

void WindowTest::controlsHaveOwnAccessibleNames() {
    QStringList names;
    for (const QString& name : kEntryNames + QStringList{"Edit1", "Edit2"}) {
        names += Control(name)->accessibleName();
        QVERIFY2(!Control(name)->accessibleDescription().isEmpty(), qPrintable(name));
    }
    QCOMPARE(names.first(), QStringLiteral("Row a, source bit"));
    QCOMPARE(names[7], QStringLiteral("Row h, source bit"));
    QCOMPARE(names[8], QStringLiteral("Row a, destination bit"));
    QCOMPARE(names[15], QStringLiteral("Row h, destination bit"));
    QCOMPARE(names[16], QStringLiteral("Input values"));
    QCOMPARE(names[17], QStringLiteral("Result"));
    // A set drops duplicates, so equal sizes mean that no two of the eighteen fields share a name.
    // The checks above sample only the ends of each column; this one covers the fields between
    // them.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    auto* button = Control<QPushButton>("Button1");
    QCOMPARE(button->accessibleName(), QStringLiteral("ok"));
    QVERIFY(!button->accessibleDescription().isEmpty());
}

namespace {

// How many lines text takes when font wraps it at word boundaries within width.
int LineCount(const QString& text, const QFont& font, int width) {
    // createLine() returns an invalid line once the text is used up. The width has to be set on a
    // line before the next one is created, because it decides how much text the line takes. With
    // WordWrap a word wider than the width sticks out and does not start another line, so the
    // count alone does not prove that the text fits.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

} // namespace

// Whatever sans-serif face the system has: its suite runs once more where DejaVu's fonts are the
// only ones.
void WindowTest::hintShowsWholeOnTwoLines() {
    OpenWindow();
    const auto* hint = Control<QLabel>("Label17");
    // QFontInfo describes the face that the system really chose, which may differ from the one the
    // font asks for. The log line names it, so that a failure on another machine can be traced to
    // its fonts.
    const QFontInfo face(hint->font());
    qInfo("hint in %s, %.1f points", qPrintable(face.family()), face.pointSizeF());
    QCOMPARE(hint->geometry(), QRect(144, 112, 250, 26));
    QCOMPARE(LineCount(hint->text(), hint->font(), hint->width()), 2);
    // Two lines are not enough by themselves: in a tall face they could still exceed the label's
    // 26 pixels, and the end of the hint would be cut off. On failure the needed height is
    // printed.
    QVERIFY2(hint->heightForWidth(hint->width()) <= hint->height(),
             qPrintable(QString::number(hint->heightForWidth(hint->width()))));
    QVERIFY(!face.fixedPitch());
    QVERIFY(face.pointSizeF() >= 6);
    // A face that fits keeps the window's size.
    if (LineCount(hint->text(), window_->font(), hint->width()) == 2)
        QCOMPARE(hint->font(), window_->font());
}

void WindowTest::rowLettersLabelTheirFields() {
    QStringList labelledBy;
    for (const QString& name : kEntryNames) {
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(Control(name));
        QVERIFY(field != nullptr);
        QStringList labels;
        for (const auto& [label, relation] : field->relations(QAccessible::Label))
            labels += label->object()->objectName() + "=" + label->text(QAccessible::Name);
        // A field with no label gives an empty string and one with two labels gives both joined by
        // a comma, so the comparison demands exactly one label for each field. The ninth field,
        // a2, for instance, expects "Label9=a".
        labelledBy += labels.join(u',');
    }
    // Labels 1 to 16, each the letter of its field's row, which the field's name begins with.
    QStringList expected;
    for (qsizetype k = 0; k < kEntryNames.size(); ++k)
        expected += QStringLiteral("Label%1=%2").arg(k + 1).arg(kEntryNames[k].front());
    QCOMPARE(labelledBy, expected);
}

void WindowTest::windowHasTheRoleOfAWindow() {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(window_.get());
    QVERIFY(window != nullptr);
    QCOMPARE(window->role(), QAccessible::Window);
}

// The names and descriptions that screen readers speak, in Russian where the system is set to
// it: this test runs once more with LANG=ru_RU.UTF-8. The window's own texts stay.
void WindowTest::accessibleTextsFollowSystemLanguage() {
    // The expected texts are chosen by the language of the system that runs the test, so a single
    // run checks one of the two branches. The log line tells which one it was.
    const bool russian = QLocale::system().language() == QLocale::Russian;
    qInfo("system language %s",
          qPrintable(QLocale::languageToString(QLocale::system().language())));
    QCOMPARE(Control("a1")->accessibleName(), russian ? QStringLiteral("Строка a, бит источника")
                                                      : QStringLiteral("Row a, source bit"));
    QCOMPARE(
        Control("h2")->accessibleDescription(),
        russian
            ? QStringLiteral("Номер бита, от 0 до 7, в который строка h ставит свой бит источника")
            : QStringLiteral("The bit position, 0 to 7, that row h puts its source bit in"));
    // These two stay the same in both languages: only the spoken names and descriptions are
    // translated, not the visible texts.
    QCOMPARE(Control<QLabel>("Label1")->text(), QStringLiteral("a"));
    QCOMPARE(Control<QPushButton>("Button1")->text(), QStringLiteral("ok"));
}

void WindowTest::russianTranslationCoversEveryText() {
    // The window from init() already took its texts in the system's language, so it is dropped and
    // a new one is built while the Russian translation is in force. The block ends that
    // translation before the last part of the test.
    window_.reset();
    {
        const Translation russian(QLocale(QLocale::Russian, QLocale::Russia));
        QVERIFY(russian.installed());
        window_ = std::make_unique<TForm1>();
        QStringList texts;
        for (const QString& name : kEntryNames + QStringList{"Edit1", "Edit2", "Button1"}) {
            const auto* control = Control<QWidget>(name);
            texts += control->accessibleName() + " | " + control->accessibleDescription();
        }
        // Index 0 is the source entry of row a, 15 the destination entry of row h, 16 and 17 the
        // two lines and 18 the button. Name and description are joined by " | " so that one
        // comparison covers both.
        QCOMPARE(texts[0], QStringLiteral("Строка a, бит источника | Номер бита, от 0 до 7, "
                                          "который строка a берёт из каждого значения"));
        QCOMPARE(texts[15], QStringLiteral("Строка h, бит назначения | Номер бита, от 0 до 7, "
                                           "в который строка h ставит свой бит источника"));
        QCOMPARE(texts[16], QStringLiteral("Входные значения | Шестнадцатеричные значения, каждое "
                                           "после x, например 0x01, 0x54 0x3"));
        QCOMPARE(texts[17], QStringLiteral("Результат | Значения с переставленными битами, после "
                                           "каждого запятая"));
        QCOMPARE(texts[18],
                 QStringLiteral("ок | Переводит входные значения по таблице в результат"));
    }
    // A language without a translation reports that nothing was installed, and a window built
    // afterwards speaks English again.
    QVERIFY(!Translation(QLocale(QLocale::German)).installed());
    window_ = std::make_unique<TForm1>();
    QCOMPARE(Control("a1")->accessibleName(), QStringLiteral("Row a, source bit"));
}

void WindowTest::tabWalksFieldsAndSelectsWholeText() {
    OpenWindow();
    // Both lines get a text because in an empty field "nothing selected" equals "everything
    // selected", and the check would prove nothing.
    Control("Edit1")->setText(QStringLiteral("0x01, 0x54"));
    Control("Edit2")->setText(QStringLiteral("0x1, 0x54, "));
    QStringList visited;
    QStringList wholeSelected;
    // Nineteen steps from the button: the first Tab wraps to a1 and the last lands on the button
    // again, so a full round visits each name once. Where a field is not selected whole, its
    // actual selection is recorded in place of "whole" and shows up in the failure.
    for (qsizetype step = 0; step < kTabOrder.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        visited += focused->objectName();
        if (auto* field = qobject_cast<SelectingEntry*>(focused); field != nullptr)
            wholeSelected +=
                field->selectedText() == field->text() ? "whole" : field->selectedText();
    }
    QCOMPARE(visited, kTabOrder);
    QCOMPARE(wholeSelected, QStringList(kTabOrder.size() - 1, QStringLiteral("whole")));
}

void WindowTest::shiftTabSelectsWholeText() {
    OpenWindow();
    Control("Edit2")->setText(QStringLiteral("0x1, 0x54, "));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), Control("Edit2"));
    QCOMPARE(Control("Edit2")->selectedText(), QStringLiteral("0x1, 0x54, "));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), Control("Edit1"));
}

namespace {

// The point in field just left of the character at position.
QPoint PointAt(SelectingEntry* field, int position) {
    // Walks along the middle of the field, pixel by pixel, until the cursor position reaches the
    // wanted one, which makes the result independent of the font. A one-character entry has no
    // position 6 or 8, so the point falls back to the field's last pixel, still a valid place to
    // click.
    const int y = field->height() / 2;
    for (int x = 0; x < field->width(); ++x) {
        if (field->cursorPositionAt({x, y}) >= position)
            return {x, y};
    }
    return {field->width() - 1, y};
}

enum class Gesture { click, clickFocused, dragInside, dragOutside, doubleClick, rightClick };

} // namespace

void WindowTest::mouseSelects_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<QString>("selected");

    // In this line "0x54" occupies positions 6 to 9. The gestures therefore start at 6 or 8, and
    // position 10 is the blank just after the word.
    const QString line = QStringLiteral("0x01, 0x54 0x3");
    QTest::newRow("click into an entry") << "c1" << Gesture::click << "2";
    QTest::newRow("click into a destination") << "h2" << Gesture::click << "7";
    QTest::newRow("click into the input line") << "Edit1" << Gesture::click << line;
    QTest::newRow("click into the output line") << "Edit2" << Gesture::click << line;
    QTest::newRow("click into a field that has the focus")
        << "Edit1" << Gesture::clickFocused << line;
    QTest::newRow("drag inside the field") << "Edit1" << Gesture::dragInside << line;
    // A press released outside the field is no click: the field's own selection stays.
    QTest::newRow("drag out of the field") << "Edit1" << Gesture::dragOutside << "0x54 0x3";
    QTest::newRow("double-click on a word") << "Edit1" << Gesture::doubleClick << "0x54";
    QTest::newRow("right click") << "Edit1" << Gesture::rightClick << "";
}

void WindowTest::mouseSelects() {
    QFETCH(QString, field);
    QFETCH(Gesture, gesture);
    QFETCH(QString, selected);

    OpenWindow();
    // Both lines get the same text whichever field the row uses, while the entries keep their
    // defaults; that is why a click selects "2" in c1 and "7" in h2.
    for (const char* name : {"Edit1", "Edit2"})
        Control(name)->setText(QStringLiteral("0x01, 0x54 0x3"));
    SelectingEntry* edit = Control(field);
    const QPoint wordStart = PointAt(edit, 6);
    const QPoint wordMiddle = PointAt(edit, 8);
    switch (gesture) {
    case Gesture::click:
        QTest::mouseClick(edit, Qt::LeftButton, {}, wordMiddle);
        break;
    case Gesture::clickFocused:
        // The field has the focus already and two characters are selected, so the click brings no
        // change of focus. Selecting the whole text must then come from the click itself.
        edit->setFocus();
        edit->setSelection(1, 2);
        QTest::mouseClick(edit, Qt::LeftButton, {}, wordMiddle);
        break;
    case Gesture::dragInside:
    case Gesture::dragOutside: {
        // Inside, the button is released just after "0x54", yet the whole line ends up selected.
        // Outside, it is released 20 pixels beyond the right edge, and the dragged selection from
        // position 6 to the end remains.
        const QPoint end = gesture == Gesture::dragInside
                               ? PointAt(edit, 10)
                               : QPoint(edit->width() + 20, wordStart.y());
        QTest::mousePress(edit, Qt::LeftButton, {}, wordStart);
        QTest::mouseMove(edit, end);
        QTest::mouseRelease(edit, Qt::LeftButton, {}, end);
        break;
    }
    case Gesture::doubleClick:
        // The events come in the order of a real double-click. The first click has already
        // selected the whole line; the double-click then narrows that to one word, and the release
        // after it must not widen the selection again.
        QTest::mouseClick(edit, Qt::LeftButton, {}, wordMiddle);
        QTest::mouseDClick(edit, Qt::LeftButton, {}, wordMiddle);
        QTest::mouseRelease(edit, Qt::LeftButton, {}, wordMiddle);
        break;
    case Gesture::rightClick:
        // Taking the focus may select text, so the selection is removed afterwards. Whatever is
        // selected at the end would then stem from the right click, which is expected to select
        // nothing.
        edit->setFocus();
        edit->deselect();
        QTest::mouseClick(edit, Qt::RightButton, {}, wordMiddle);
        break;
    }
    QCOMPARE(edit->selectedText(), selected);
}

void WindowTest::typingAfterClickReplacesEntry() {
    OpenWindow();
    Control("f1")->setText(QStringLiteral("5"));
    // The click must leave the whole "5" selected, so that the typed digit replaces it. Had it
    // only placed the cursor, the entry would now hold two digits.
    QTest::mouseClick(Control("f1"), Qt::LeftButton, {}, PointAt(Control("f1"), 1));
    QTest::keyClicks(Control("f1"), QStringLiteral("2"));
    QCOMPARE(Control("f1")->text(), QStringLiteral("2"));
}

void WindowTest::keyPressesButtonOnlyWhenFocused_data() {
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("output");

    // The reversed table moves bit 0 of 0x01 to bit 7. In the other rows the output keeps
    // "before", which shows that the button was not pressed.
    const QString converted = QStringLiteral("0x80, ");
    QTest::newRow("Space on the button") << "Button1" << int(Qt::Key_Space) << converted;
    QTest::newRow("Return on the button") << "Button1" << int(Qt::Key_Return) << converted;
    QTest::newRow("Enter on the button") << "Button1" << int(Qt::Key_Enter) << converted;
    QTest::newRow("Return in the input line") << "Edit1" << int(Qt::Key_Return) << "before";
    QTest::newRow("Enter in the input line") << "Edit1" << int(Qt::Key_Enter) << "before";
    QTest::newRow("Return in the output line") << "Edit2" << int(Qt::Key_Return) << "before";
    QTest::newRow("Return in an entry") << "a1" << int(Qt::Key_Return) << "before";
}

void WindowTest::keyPressesButtonOnlyWhenFocused() {
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(QString, output);

    OpenWindow();
    SetEntryTexts(kReversedEntries);
    Control("Edit1")->setText(QStringLiteral("0x01"));
    Control("Edit2")->setText(QStringLiteral("before"));
    QWidget* target = Control<QWidget>(focused);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(Control("Edit2")->text(), output);
}

void WindowTest::convertsInputWithTable() {
    OpenWindow();
    SetEntryTexts(kReversedEntries);
    Control("Edit1")->setText(QStringLiteral("0x01, 0x54 0x3"));
    PressButton();
    // Bit by bit, 0x54 is 01010100 and mirrors to 00101010, which is 0x2A; 0x3 is 00000011 and
    // mirrors to 11000000, which is 0xC0. The separators of the input do not matter: a comma and a
    // blank follow each result.
    QCOMPARE(Control("Edit2")->text(), QStringLiteral("0x80, 0x2A, 0xC0, "));
    QCOMPARE(Control("Edit1")->text(), QStringLiteral("0x01, 0x54 0x3"));
    QCOMPARE(EntryTexts(), kReversedEntries);
}

void WindowTest::convertsEmptyInputToEmptyOutput() {
    OpenWindow();
    // An empty entry is an error as soon as a value is converted. With an empty input line no
    // value is, so no box may appear, and the old output is still replaced by nothing.
    Control("a1")->clear();
    Control("Edit2")->setText(QStringLiteral("0x1, "));
    BoxCloser closer(window_.get());
    PressButton();
    QVERIFY(!closer.box());
    QCOMPARE(Control("Edit2")->text(), QString());
}

void WindowTest::convertsInputWhole_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");

    // 40,000 repeats of four characters make 160,000, well above the 32,767 that a QLineEdit holds
    // by default. The output is longer still, so both lines need the higher limit.
    QTest::newRow("longer than QLineEdit's default limit")
        << QStringLiteral("0x1 ").repeated(40000) << QStringLiteral("0x1, ").repeated(40000);
    QTest::newRow("ten megabytes") << QStringLiteral("0x1 ").repeated(2'500'000)
                                   << QStringLiteral("0x1, ").repeated(2'500'000);
    QTest::newRow("zero characters")
        << QStringLiteral("0x1") + QChar(0) + "0x2" + QChar(0) << QStringLiteral("0x1, 0x2, ");
    // The line is converted in pieces of 2^18 UTF-16 units; this x stands just before the end of
    // the first, and the emoji after it is one character, so that the 5 is the x's second digit.
    QTest::newRow("a surrogate pair across the edge of a piece")
        << QStringLiteral("0x1") + QString((1 << 18) - 5, u' ') + QStringLiteral("x😀5")
        << QStringLiteral("0x1, 0x15, ");
    // In each repeat the final x takes the 0 of the next repeat as its digit, and the x after that
    // 0 is none, which gives 0x0. The very last x has nothing after it and keeps the token of the
    // value before, hence the second 0xAB at the end. The 1,100,000 units span four edges between
    // pieces.
    QTest::newRow("values on both sides of the edges of pieces")
        << QStringLiteral("0x1Ж 0xaB,x").repeated(100'000)
        << QStringLiteral("0x1, 0xAB, 0x0, ").repeated(99'999) +
               QStringLiteral("0x1, 0xAB, 0xAB, ");
}

void WindowTest::convertsInputWhole() {
    QFETCH(QString, input);
    QFETCH(QString, output);

    OpenWindow();
    Control("Edit1")->setText(input);
    // Checked before converting, so that a field that shortens its text is not mistaken for a
    // fault of the conversion.
    QCOMPARE(Control("Edit1")->text(), input);
    // In the surrogate pair's row the last x has index 262,142 and the pair occupies 262,143 and
    // 262,144, one half on each side of the edge. The emoji is no digit, so the token "1" from the
    // first value stays; the 5 is appended to it and the result is 0x15.
    PressButton();
    QCOMPARE(Control("Edit2")->text(), output);
}

void WindowTest::failedConversionKeepsOutputAndShowsBox_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("b1");
    QTest::addColumn<QString>("text");

    // No digit follows the x, so the token is still empty and the message shows only the "$" put
    // before it. In the row of a thousand x's each is followed by another x or by nothing, which
    // gives the same text. The closing full stop is added for the box; the error's own text has
    // none.
    QTest::newRow("x without digits") << "0x"
                                      << "1"
                                      << "'$' is not a valid integer value.";
    // G is accepted as a character of a token but is no hexadecimal digit, so the token "G1" is
    // collected whole and fails only when it is read as a number.
    QTest::newRow("digit beyond F") << "0xG1"
                                    << "1"
                                    << "'$G1' is not a valid integer value.";
    QTest::newRow("empty entry") << "0x5"
                                 << ""
                                 << "'' is not a valid integer value.";
    QTest::newRow("entry with a trailing blank") << "0x5"
                                                 << "1 "
                                                 << "'1 ' is not a valid integer value.";
    QTest::newRow("only x characters") << QString(1000, u'x') << "1"
                                       << "'$' is not a valid integer value.";
    // The message has to pass the zero character on: a text handled as a C string would end after
    // the 1 and lose the rest of the sentence.
    QTest::newRow("zero character in an entry")
        << "0x5" << QStringLiteral("1") + QChar(0)
        << "'1" + QString(QChar(0)) + "' is not a valid integer value.";
    QTest::newRow("entry in Cyrillic") << "0x5"
                                       << "один"
                                       << "'один' is not a valid integer value.";
}

void WindowTest::failedConversionKeepsOutputAndShowsBox() {
    QFETCH(QString, input);
    QFETCH(QString, b1);
    QFETCH(QString, text);

    OpenWindow();
    Control("b1")->setText(b1);
    Control("Edit1")->setText(input);
    // An earlier result stands in the output so that the test can tell "left alone" from
    // "cleared": a failed conversion must not touch it.
    Control("Edit2")->setText(QStringLiteral("0x7, "));
    BoxCloser closer(window_.get());
    PressButton();
    const std::optional<ShownBox>& box = closer.box();
    QVERIFY(box);
    QCOMPARE(box->title, kBoxTitle);
    QCOMPARE(box->text, text);
    QCOMPARE(box->icon, QMessageBox::Critical);
    QCOMPARE(box->buttons, QStringList{"OK"});
    QVERIFY(box->textFlags.testFlag(Qt::TextSelectableByMouse));
    QCOMPARE(Control("Edit2")->text(), QStringLiteral("0x7, "));
    QCOMPARE(Control("Edit1")->text(), input);
    // The window goes on as before.
    Control("b1")->setText(QStringLiteral("1"));
    // With the entry repaired the table is the default one again, so 0x2 maps to itself. This
    // shows that the error left no state behind that would stop the next conversion.
    Control("Edit1")->setText(QStringLiteral("0x2"));
    PressButton();
    QCOMPARE(Control("Edit2")->text(), QStringLiteral("0x2, "));
}

void WindowTest::boxShowsLongTextWhole_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("whole");
    // Three hundred digits without a blank offer no place to break the line, and neither does a
    // word of 90 letters in the next row. Both must still be shown in full, unlike the megabyte,
    // which no screen can hold.
    QTest::newRow("a number of 300 digits") << QString(300, u'9') << true;
    QTest::newRow("words of 90 letters") << (QString(90, u'ж') + " ").repeated(10) << true;
    QTest::newRow("a megabyte") << QString(1 << 20, u'9') << false;
}

// Wrapped to the box's width, and shortened only where it would not fit on the screen.
void WindowTest::boxShowsLongTextWhole() {
    QFETCH(QString, entry);
    QFETCH(bool, whole);
    OpenWindow();
    Control("a1")->setText(entry);
    Control("Edit1")->setText(QStringLiteral("0x1"));
    BoxCloser closer(window_.get());
    PressButton();
    const std::optional<ShownBox>& box = closer.box();
    QVERIFY(box);
    const QString message = "'" + entry + "' is not a valid integer value.";
    if (whole) {
        QCOMPARE(box->text, message);
    } else {
        // The bounds leave the exact length open, since it may depend on screen and font. What is
        // fixed is that the start and the end of the message survive with at least 500 digits
        // each, and that a single ellipsis marks the cut.
        QVERIFY(box->text.size() < 10000);
        QVERIFY(box->text.size() > 1000);
        QVERIFY(box->text.startsWith("'" + QString(500, u'9')));
        QVERIFY(box->text.endsWith(QString(500, u'9') + "' is not a valid integer value."));
        QCOMPARE(box->text.count(u'…'), 1);
    }
    // The zero-width spaces were taken out of the text by the closer but not out of the copy.
    // Equality therefore means that Ctrl+C itself gives a text without them, which a user can
    // paste elsewhere unchanged.
    QCOMPARE(box->copied, box->text);
    QVERIFY2(box->screen.contains(box->geometry), qPrintable(QStringLiteral("box %1 x %2 at %3, %4")
                                                                 .arg(box->geometry.width())
                                                                 .arg(box->geometry.height())
                                                                 .arg(box->geometry.x())
                                                                 .arg(box->geometry.y())));
    QCOMPARE(Control("a1")->text(), entry);
}

void WindowTest::boxShowsLongPathWhole() {
    const QString folder = QStringLiteral(
        "home/someone/projects/embedded/firmware/display-driver/tools/bitremap-workdir");
    // The window was built before this change of folder, but it looks for "savc" only when shown,
    // so it loads from the deep folder and names that path. cleanup() returns to the remembered
    // directory, however deep the test has gone.
    QVERIFY(QDir::current().mkpath(folder));
    QVERIFY(QDir::setCurrent(folder));
    QVERIFY(QFile::link(QStringLiteral("savc"), QStringLiteral("savc")));
    BoxCloser closer(window_.get());
    window_->show();
    const std::optional<ShownBox>& box = closer.box();
    QVERIFY(box);
    const QString message =
        "Cannot open file \"" + SettingsFilePath() + "\". Too many levels of symbolic links.";
    QCOMPARE(box->text, message);
    QCOMPARE(box->copied, message);
    QVERIFY(box->screen.contains(box->geometry));
}

void WindowTest::boxShowsWholeMessageOfEveryError_data() {
    QTest::addColumn<bool>("settings");
    QTest::newRow("an error of the program") << false;
    QTest::newRow("an error of the settings file") << true;
}

void WindowTest::boxShowsWholeMessageOfEveryError() {
    QFETCH(bool, settings);
    // The length is given because the constructor without it would stop at the zero character: 6 +
    // 1 + 5 = 12.
    const std::string message("before\0after", 12);
    OpenWindow();
    BoxCloser closer(window_.get());
    // The callable runs as a handler would, and what it throws ends in the error box. No control
    // of the window is involved, so any error can be shown this way.
    Application::Handle([&] {
        if (settings)
            throw SettingsError(message);
        throw Error(message);
    });
    const std::optional<ShownBox>& box = closer.box();
    QVERIFY(box);
    // The zero character and what follows it must reach the box, and a full stop is put at the end
    // of a message that has none.
    QCOMPARE(box->text, "before" + QString(QChar(0)) + "after.");
}

void WindowTest::everyHandlerRunsAsHandlerEvent_data() {
    QTest::addColumn<QString>("handler");
    QTest::newRow("FormCreate") << "FormCreate";
    QTest::newRow("Button1Click") << "Button1Click";
    QTest::newRow("FormClose") << "FormClose";
}

// An error then unwinds only from the handler to the application, through no widget's code.
void WindowTest::everyHandlerRunsAsHandlerEvent() {
    QFETCH(QString, handler);
    if (handler == "FormCreate")
        QVERIFY(QFile::link(QStringLiteral("savc"), QStringLiteral("savc")));
    else
        OpenWindow();
    // A folder in place of the file makes the save fail. It is created after the window has
    // opened, or the load would already have met it.
    if (handler == "FormClose")
        QVERIFY(QDir::current().mkdir(QStringLiteral("savc")));
    Control("Edit1")->setText(QStringLiteral("0x"));
    // Created after OpenWindow(), so that the handler event of a normal start is not in the log.
    // In the FormCreate case the window has not been shown yet, and that event is the one to be
    // recorded.
    const HandlerRecorder recorder;
    BoxCloser closer(window_.get());
    if (handler == "FormCreate")
        window_->show();
    else if (handler == "Button1Click")
        PressButton();
    else
        QVERIFY(!window_->close());
    QVERIFY(closer.box());
    // Exactly one handler event and then one box. A box without a handler event before it would
    // mean that the error was caught somewhere else.
    QCOMPARE(recorder.log(), (QStringList{"handler", "box"}));
}

void WindowTest::loadShowsEveryLineAsItsEntry_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("entries");

    // Lines that the file lacks are empty.
    const auto entries = [](QStringList first) {
        while (first.size() < 16)
            first.append(QString());
        return first;
    };
    // Longer than the piece of 64 KiB that the file is read in.
    const QByteArray as(65'535, 'a');
    // Longer than a piece by itself, so in the rows that use it the byte that settles the encoding
    // arrives only after earlier pieces have been read.
    const QByteArray bs(70'000, 'b');
    // The encoding is decided for each line on its own: the first is valid UTF-8, the second is
    // not and is read as Windows-1251. The last line has no line end and still counts.
    QTest::newRow("UTF-8 and Windows-1251")
        << QByteArray("\xD0\xBF\xD1\x80\r\n\xCF\xF0\xE8\n7")
        << entries({QStringLiteral("пр"), QStringLiteral("При"), QStringLiteral("7")});
    // The mark is dropped at the start of any line, not just the first; a line that consists of it
    // alone becomes empty. After the 6 it is an ordinary character and stays.
    QTest::newRow("a byte order mark at a line's start is dropped")
        << QByteArray("\xEF\xBB\xBF"
                      "5\r\n\xEF\xBB\xBF\r\n6\xEF\xBB\xBF\r\n")
        << entries({QStringLiteral("5"), QString(), QStringLiteral("6\uFEFF")});
    // After 65,535 letters the byte D0 is the last of the first 65,536, and BF opens the next
    // piece. The two must be joined again to give one Cyrillic letter.
    QTest::newRow("a character cut by the end of a piece")
        << as + "\xD0\xBF\r\n"
        << entries({QString::fromLatin1(as) + QStringLiteral("п")});
    // D0 BF looks like one UTF-8 letter until the byte FF, which UTF-8 never contains, turns up
    // 70,000 bytes later. The whole line is then read as Windows-1251, so the part already decoded
    // has to be replaced: D0 BF becomes two characters.
    QTest::newRow("a long line that shows itself Windows-1251 late")
        << as + "\xD0\xBF" + bs + "\xFF\r\n1"
        << entries({QString::fromLatin1(as) + QStringLiteral("Рї") + QString::fromLatin1(bs) +
                        QStringLiteral("я"),
                    QStringLiteral("1")});
    // Since the line turns out to be Windows-1251, its first three bytes are three characters of
    // text and no mark, and must not be dropped.
    QTest::newRow("a long line of Windows-1251 that starts with a byte order mark's bytes")
        << "\xEF\xBB\xBF" + bs + "\xFF"
        << entries({QStringLiteral("п»ї") + QString::fromLatin1(bs) + QStringLiteral("я")});
}

// Each line shows in its entry as the file has it, whatever its encoding or length.
void WindowTest::loadShowsEveryLineAsItsEntry() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, entries);

    WriteSettingsFile(file);
    OpenWindow();
    QCOMPARE(EntryTexts(), entries);
}

void WindowTest::closeSavesTable() {
    OpenWindow();
    // Among these are an empty entry, one with a leading blank and one that is no number. A save
    // writes them as they stand, one line each, so that the next load brings back the same table.
    SetEntryTexts(
        {"7", "6", "5", "4", "3", "2", "1", "0", "", " 3", "x", "0x10", "4", "5", "6", "7"});
    QVERIFY(window_->close());
    QVERIFY(!window_->isVisible());
    QCOMPARE(ReadSettingsFile(),
             "7\r\n6\r\n5\r\n4\r\n3\r\n2\r\n1\r\n0\r\n\r\n 3\r\nx\r\n0x10\r\n4\r\n5\r\n6\r\n7\r\n");
}

void WindowTest::closeWithoutChangeSavesAfterLoad_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");

    // Empty bytes stand for "create no file" here; the test writes one only when this column holds
    // something. In the other row the table stays the same, but the line ends change from LF to CR
    // LF.
    QTest::newRow("no file") << QByteArray() << SettingsFileOf(kDefaultEntries);
    QTest::newRow("a file with LF line ends")
        << QByteArray("0\n1\n2\n3\n4\n5\n6\n7\n7\n6\n5\n4\n3\n2\n1\n0\n")
        << SettingsFileOf(kReversedEntries);
}

// A load that succeeded, or found no file, leaves every close to save.
void WindowTest::closeWithoutChangeSavesAfterLoad() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);

    if (!file.isEmpty())
        WriteSettingsFile(file);
    OpenWindow();
    QVERIFY(window_->close());
    QCOMPARE(ReadSettingsFile(), saved);
}

void WindowTest::failedCloseShowsBoxAndKeepsWindowOpen() {
    OpenWindow();
    // Made after the load, which found no file and so left the window free to save. The save then
    // fails because a folder holds the name.
    QVERIFY(QDir::current().mkdir(QStringLiteral("savc")));
    SetEntryTexts(kReversedEntries);
    Control("Edit1")->setText(QStringLiteral("0x01"));
    Control("Edit2")->setText(QStringLiteral("0x80, "));
    {
        // The closer's scope ends before the second close, which is expected to succeed without a
        // box.
        BoxCloser closer(window_.get());
        QVERIFY(!window_->close());
        const std::optional<ShownBox>& box = closer.box();
        QVERIFY(box);
        QCOMPARE(box->title, kBoxTitle);
        QCOMPARE(box->text, QStringLiteral("File access denied."));
    }
    QVERIFY(window_->isVisible());
    // The refused close must cost the user nothing: table, input and output are all as before, and
    // the window can still be used.
    QCOMPARE(EntryTexts(), kReversedEntries);
    QCOMPARE(Control("Edit1")->text(), QStringLiteral("0x01"));
    QCOMPARE(Control("Edit2")->text(), QStringLiteral("0x80, "));

    // Once the folder is gone, closing works.
    QVERIFY(QDir::current().rmdir(QStringLiteral("savc")));
    QVERIFY(window_->close());
    QCOMPARE(ReadSettingsFile(),
             "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n7\r\n6\r\n5\r\n4\r\n3\r\n2\r\n1\r\n0\r\n");
}

void WindowTest::closeAfterFailedLoadLeavesFileAndCloses_data() {
    QTest::addColumn<Unreadable>("kind");
    QTest::newRow("a link to itself") << Unreadable::linkToItself;
    QTest::newRow("a named pipe") << Unreadable::namedPipe;
}

// Nothing to save over what the window could not read: the close neither tries nor fails.
void WindowTest::closeAfterFailedLoadLeavesFileAndCloses() {
    QFETCH(Unreadable, kind);

    OpenWindowAfterFailedLoad(kind);
    BoxCloser closer(window_.get());
    QVERIFY(window_->close());
    // No box means that no save was attempted in vain, and the next checks show that the window
    // closed and the link or pipe is still in place.
    QVERIFY(!closer.box());
    QVERIFY(!window_->isVisible());
    QVERIFY(IsUnreadableSettingsFile(kind));
}

void WindowTest::closeAfterFailedLoadSavesOnlyChangedTable_data() {
    QTest::addColumn<Unreadable>("kind");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("saves");

    // Two kinds of file times three kinds of change give six rows. The third change ends with the
    // values that were there after the failed load, so it counts as unchanged: what matters is the
    // table's content, not that somebody typed.
    for (const auto& [name, kind] : {std::pair{"link to itself", Unreadable::linkToItself},
                                     std::pair{"named pipe", Unreadable::namedPipe}}) {
        QTest::addRow("%s, no entry changed", name) << kind << Change::none << false;
        QTest::addRow("%s, an entry changed", name) << kind << Change::oneEntry << true;
        QTest::addRow("%s, an entry changed and changed back", name)
            << kind << Change::oneEntryAndBack << false;
    }
}

// A load that fails on a file that a save could replace, as most such files can be (one that
// others may not read, a read error of the disk): once the window is open, the link or pipe the
// load failed on becomes the user's table. Only a table the user changed takes its place.
void WindowTest::closeAfterFailedLoadSavesOnlyChangedTable() {
    QFETCH(Unreadable, kind);
    QFETCH(Change, change);
    QFETCH(bool, saves);

    OpenWindowAfterFailedLoad(kind);
    const QByteArray userTable = SettingsFileOf(kReversedEntries);
    // Removes the link or the pipe itself and puts a good file in its place. The window does not
    // learn of this; it still knows only that its load failed.
    QVERIFY(QFile::remove(QStringLiteral("savc")));
    WriteSettingsFile(userTable);
    if (change != Change::none)
        Control("a1")->setText(QStringLiteral("5"));
    if (change == Change::oneEntryAndBack)
        Control("a1")->setText(QStringLiteral("0"));
    BoxCloser closer(window_.get());
    QVERIFY(window_->close());
    QVERIFY(!closer.box());
    QStringList changed = kDefaultEntries;
    changed[0] = QStringLiteral("5");
    // When the table is saved, all of it is written: the defaults with the one changed entry, and
    // nothing of the file that was there. This is why an unchanged window must leave the user's
    // file alone.
    QCOMPARE(ReadSettingsFile(), saves ? SettingsFileOf(changed) : userTable);
}

// The save that the session's end and the loss of the display make follows the same rule; once
// a save has succeeded, the file holds the window's table and every later save writes.
void WindowTest::silentSaveAfterFailedLoadWaitsForChange() {
    OpenWindowAfterFailedLoad(Unreadable::linkToItself);
    const QByteArray userTable = SettingsFileOf(kReversedEntries);
    QVERIFY(QFile::remove(QStringLiteral("savc")));
    WriteSettingsFile(userTable);
    // Nothing has been changed since the failed load, so this call must leave the file as it is.
    window_->SaveTable();
    QCOMPARE(ReadSettingsFile(), userTable);
    Control("h2")->setText(QStringLiteral("0"));
    window_->SaveTable();
    QStringList changed = kDefaultEntries;
    changed[15] = QStringLiteral("0");
    QCOMPARE(ReadSettingsFile(), SettingsFileOf(changed));
    // The table now equals the one after the failed load, which alone would prevent a save. The
    // successful save before has lifted that rule, so this one must write too.
    Control("h2")->setText(QStringLiteral("7"));
    window_->SaveTable();
    QCOMPARE(ReadSettingsFile(), SettingsFileOf(kDefaultEntries));
}

void WindowTest::entriesTakePastedLinesAsOneLine_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("text");

    // Each entry is one line of "savc", so a line break kept inside an entry would push the
    // entries after it one line down at the next load. The break becomes a blank, CR LF becomes a
    // single one, and a zero character is dropped.
    QTest::newRow("a line break into a source") << "a1"
                                                << "1\n2"
                                                << "1 2";
    QTest::newRow("CR LF into a destination") << "h2"
                                              << "7\r\n"
                                              << "7 ";
    QTest::newRow("a zero character into an entry") << "c1" << QStringLiteral("2") + QChar(0) + "3"
                                                    << "23";
    // C arrays of several lines are pasted there.
    QTest::newRow("line breaks into the input line") << "Edit1"
                                                     << "0x1,\r\n0x2\n"
                                                     << "0x1,\r\n0x2\n";
    QTest::newRow("a line break into the output line") << "Edit2"
                                                       << "0x1,\n"
                                                       << "0x1,\n";
}

// What the clipboard holds replaces a field's whole text; the close then saves the table.
void WindowTest::entriesTakePastedLinesAsOneLine() {
    QFETCH(QString, field);
    QFETCH(QString, pasted);
    QFETCH(QString, text);

    OpenWindow();
    QGuiApplication::clipboard()->setText(pasted);
    SelectingEntry* edit = Control(field);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), text);
    BoxCloser closer(window_.get());
    QVERIFY(window_->close());
    QVERIFY(!closer.box());
    QStringList saved = kDefaultEntries;
    // Edit1 and Edit2 are not in the list of entries, so indexOf() gives -1 and the expected file
    // stays the default table: the text of the two lines is not saved.
    if (const qsizetype entry = kEntryNames.indexOf(field); entry >= 0)
        saved[entry] = text;
    QCOMPARE(ReadSettingsFile(), SettingsFileOf(saved));
}

void WindowTest::boxNamesLackOfMemory_data() {
    QTest::addColumn<bool>("arrayLength");
    QTest::newRow("std::bad_alloc") << false;
    QTest::newRow("std::bad_array_new_length") << true;
}

// Not the exception's own text, which names its type; the window goes on afterwards.
void WindowTest::boxNamesLackOfMemory() {
    QFETCH(bool, arrayLength);
    OpenWindow();
    BoxCloser closer(window_.get());
    // std::bad_array_new_length derives from std::bad_alloc, and both must lead to the same
    // message.
    Application::Handle([arrayLength] {
        if (arrayLength)
            throw std::bad_array_new_length();
        throw std::bad_alloc();
    });
    const std::optional<ShownBox>& box = closer.box();
    QVERIFY(box);
    QCOMPARE(box->title, kBoxTitle);
    QCOMPARE(box->text, QStringLiteral("Not enough memory."));
    QCOMPARE(box->icon, QMessageBox::Critical);
    QVERIFY(window_->isVisible());
    // A conversion after the box shows that the window still works once the error has been
    // reported.
    Control("Edit1")->setText(QStringLiteral("0x1"));
    PressButton();
    QCOMPARE(Control("Edit2")->text(), QStringLiteral("0x1, "));
}

// Goes through the clipboard and the key, as a user would, so it covers the shortcut as well as
// the reading of the text. The insertion replaces the line's selection or goes in at the cursor,
// so a test sets those first.
void WindowTest::PasteValuesOnly(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    SelectingEntry* line = Control("Edit1");
    line->setFocus();
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
}

void WindowTest::pasteValuesOnlyTakesTheValuesOfCText_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");

    QTest::newRow("a font header into the empty line")
        << "" << 0 << 0 << kFontHeader << kFontHeaderItems;
    // Position 5 lies just before "0x2". The pasted item brings its own comma and blank, so it
    // fits between the neighbours without further editing.
    QTest::newRow("at the cursor") << "0x1, 0x2" << 5 << 0 << "{ 7 }"
                                   << "0x1, 0x7, 0x2";
    QTest::newRow("at the end") << "0x1, " << 5 << 0 << "0xA,\n0xB"
                                << "0x1, 0xA, 0xB, ";
    // The selection covers "0xFF, ", six characters from position 5. The new items are 255 = 0xFF,
    // binary 1 = 0x1 and octal 010 = 0x8.
    QTest::newRow("in place of the selection") << "0x1, 0xFF, 0x2" << 5 << 6 << "{ 255, 0b1, 010 }"
                                               << "0x1, 0xFF, 0x1, 0x8, 0x2";
    // Prefixes in either case, octal, binary and decimal notation and the suffixes u and U all
    // come out in one form: 017 is 0xF, 0b101 is 0x5 and 200 is 0xC8.
    QTest::newRow("every notation, with suffixes")
        << "" << 0 << 0 << "const unsigned char b[] = { 0XaBu, 017, 0b101U, 200, 0 };"
        << "0xAB, 0xF, 0x5, 0xC8, 0x0, ";
    // The values of the int array and of the struct are passed over, 4 and 5 too although they
    // would fit into a byte; the declared type decides.
    QTest::newRow("the byte array of a text that has others too")
        << "" << 0 << 0
        << "const int sizes[] = { 300, 4 };\n"
           "struct Glyph { int width; } glyphs[] = { { 5 } };\n"
           "uint8_t bits[] = { 0x81 };"
        << "0x81, ";
}

// One undo step brings back what the line held.
void WindowTest::pasteValuesOnlyTakesTheValuesOfCText() {
    QFETCH(QString, before);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(QString, pasted);
    QFETCH(QString, after);

    OpenWindow();
    SelectingEntry* line = Control("Edit1");
    line->setText(before);
    // A length of zero selects nothing and only places the cursor at the start position.
    line->setSelection(selectionStart, selectionLength);
    BoxCloser closer(window_.get());
    PasteValuesOnly(pasted);
    QVERIFY(!closer.box());
    QCOMPARE(line->text(), after);
    // The cursor ends just behind the pasted items: the length of the new text minus what stood
    // behind the selection. For the row "at the cursor" that is 13 - (8 - 5 - 0) = 10, the place
    // before the old "0x2".
    QCOMPARE(line->cursorPosition(),
             after.size() - (before.size() - selectionStart - selectionLength));
    // setText() starts a fresh undo history, so the paste is the only step in it. Removing a
    // selection and inserting the values must count as one step, or a single Ctrl+Z would not
    // restore the old text.
    QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(line->text(), before);
    QCOMPARE(Control("Edit2")->text(), QString());
}

void WindowTest::pastedValuesConvertWithTheTable() {
    OpenWindow();
    SetEntryTexts(kReversedEntries);
    PasteValuesOnly(kFontHeader);
    PressButton();
    // The pasted items go through the table like typed ones: 0x3E (00111110) mirrors to 0x7C
    // (01111100), while 0x42 is symmetric and stays.
    QCOMPARE(Control("Edit2")->text(),
             QStringLiteral("0x7C, 0x8A, 0x92, 0xA2, 0x7C, 0x0, 0x42, 0xFE, 0x2, 0x0, "));
}

void WindowTest::pasteValuesOnlyShowsWhatTheTextLacks_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("text");

    // Lines and columns are counted from 1: the 256 stands after two blanks on the second line.
    // For a comment or brace that is not closed, the position is that of its opening character.
    QTest::newRow("a value above a byte")
        << "{ 0x12,\n  256 }"
        << "Line 2, column 3: 256 is not a byte value (0 to 255).";
    QTest::newRow("a negative value") << "{ -1 }"
                                      << "Line 1, column 3: -1 is not a byte value (0 to 255).";
    QTest::newRow("a comment that is not closed")
        << "{ 0x12, /* 0x13 }"
        << "Line 1, column 9: this comment is not closed: '*/' is missing.";
    QTest::newRow("a brace that is not closed")
        << "uint8_t a[] = {\n0x1,"
        << "Line 1, column 15: this '{' is not closed: '}' is missing.";
    // The values 1 and 2 would fit into a byte, but an int array does not count as a byte array,
    // so the text is refused as holding none.
    QTest::newRow("no byte value") << "int sizes[] = { 1, 2 };"
                                   << "The clipboard holds no byte values.";
    QTest::newRow("no value at all") << "// 5x8"
                                     << "The clipboard holds no byte values.";
}

// Nothing is pasted then, and the line can still be undone to what it held before.
void WindowTest::pasteValuesOnlyShowsWhatTheTextLacks() {
    QFETCH(QString, pasted);
    QFETCH(QString, text);

    OpenWindow();
    SelectingEntry* line = Control("Edit1");
    line->setText(QStringLiteral("0x1"));
    // With everything selected, a paste that removed the selection before it found the error would
    // lose the text; the checks below would notice that.
    line->selectAll();
    BoxCloser closer(window_.get());
    PasteValuesOnly(pasted);
    const std::optional<ShownBox>& box = closer.box();
    QVERIFY(box);
    QCOMPARE(box->title, kBoxTitle);
    QCOMPARE(box->text, text);
    QCOMPARE(box->icon, QMessageBox::Critical);
    QCOMPARE(line->text(), QStringLiteral("0x1"));
    // setText() leaves no undo step, so one that is available now could only come from the refused
    // paste.
    QVERIFY(!line->isUndoAvailable());
}

// In the input line's menu right after Paste, with its key; not in the result's nor the entries'.
void WindowTest::pasteValuesOnlyIsOfferedInTheInputLineAlone() {
    OpenWindow();
    QGuiApplication::clipboard()->setText(QStringLiteral("{ 1 }"));
    const auto entriesOf = [](SelectingEntry* field) {
        // The caller owns the menu that createStandardContextMenu() returns, so it is deleted here
        // after its texts have been read.
        std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts += action->text().section(u'\t', 0, 0);
        return texts;
    };
    // The empty strings are the separators. The part of an action's text after a tab is its
    // shortcut and has been cut off, so the list holds the bare labels.
    const QStringList standard = {"&Undo",  "&Redo",  "", "Cu&t",      "&Copy",
                                  "&Paste", "Delete", "", "Select All"};
    QStringList withValues = standard;
    // Index 6 is the place of Delete, so the new action moves in directly behind Paste, which has
    // index 5.
    withValues.insert(6, QStringLiteral("Paste &Values Only"));
    QCOMPARE(entriesOf(Control("Edit1")), withValues);
    QCOMPARE(entriesOf(Control("Edit2")), standard);
    QCOMPARE(entriesOf(Control("a1")), standard);
    QCOMPARE(PasteValuesOnlyAction(Control("Edit1"))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));

    SelectingEntry* result = Control("Edit2");
    result->setText(QStringLiteral("0x5, "));
    result->setFocus();
    // The key must do nothing in the result line, and it must not reach the input line from there
    // either, which the last check confirms.
    QTest::keyClick(result, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(result->text(), QStringLiteral("0x5, "));
    QCOMPARE(Control("Edit1")->text(), QString());
}

// Offered while the clipboard holds text, as Paste is.
void WindowTest::pasteValuesOnlyFollowsTheClipboard() {
    OpenWindow();
    QAction* action = PasteValuesOnlyAction(Control("Edit1"));
    QVERIFY(action != nullptr);
    QGuiApplication::clipboard()->clear();
    QVERIFY(!action->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("{ 1 }"));
    QVERIFY(action->isEnabled());
    // A clipboard that holds only a picture is not empty but has no text, so the action has to be
    // disabled again. The clipboard takes ownership of the object, which is why it is not deleted
    // here.
    auto* picture = new QMimeData;
    picture->setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
    QGuiApplication::clipboard()->setMimeData(picture);
    QVERIFY(!action->isEnabled());
}

} // namespace bitremap

int main(int argc, char* argv[]) {
    // Comes first because widgets, the clipboard and the event filter need an application object;
    // locals are destroyed in reverse order, so it also outlives the test object. qExec() returns
    // the number of failed tests, which makes the exit code zero only when none failed.
    bitremap::Application application(argc, argv);
    bitremap::WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
