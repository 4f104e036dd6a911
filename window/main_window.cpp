// SPDX-License-Identifier: MIT
#include "window/main_window.h"

#include "c_source/c_source.h"
#include "line_field/text_with_room.h"
#include "settings/settings.h"
#include "ui_main_window.h"
#include "window/application.h"
#include "window/build_info.h"
#include "window/selecting_entry.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QWindow>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bitremap {
namespace {

// Designed at 96 dots per inch on the classic Windows frame, whose 4-pixel borders and 19-pixel
// title bar make the window 439 x 239 pixels from the outside.
constexpr QPoint kWindowPosition{192, 114};
constexpr QSize kOuterSize{439, 239};
constexpr QMargins kClassicFrame{4, 23, 4, 4};

QFont WindowFont() {
    QFont font;
    // Where the tool's own face is missing, one as narrow stands in; with a wider one the hint
    // below the button is set smaller.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

// A word-wrapped label's font made smaller, in half points, until its text fits its box: with a
// face wider than the tool's own the text would need a line more than the box shows. Never below
// six points, which is about as small as text stays readable.
void ShrinkFontToFit(QLabel* label) {
    constexpr double kSmallestPointSize = 6;
    QFont font = label->font();
    while (label->heightForWidth(label->width()) > label->height() &&
           font.pointSizeF() > kSmallestPointSize) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        label->setFont(font);
    }
}

QString RowLetter(std::size_t row) {
    return QString(QChar(static_cast<char16_t>(u'a' + row)));
}

// Qt describes a plain widget as a client area; this one is the tool's window.
QAccessibleInterface* WindowAccessible(const QString& className, QObject* object) {
    if (className != QLatin1StringView(TForm1::staticMetaObject.className()))
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

// Asks the system at once for the memory of the next characters of text's unused room, which
// are about to be written, rather than page by page as each is first touched: one request makes
// the pages sooner than a fault for each. Only room that is written is asked for, so that a short
// result holds no more than it did. Where the system cannot, the pages come as they are touched.
void MakeRoomReady(QString& text, qsizetype characters) {
#ifdef MADV_POPULATE_WRITE
    if (text.capacity() - text.size() < characters)
        return;
    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    auto* start = reinterpret_cast<char*>(text.data() + text.size());
    // madvise takes whole pages: those that the characters fill.
    const std::size_t skipped =
        (pageSize - reinterpret_cast<std::uintptr_t>(start) % pageSize) % pageSize;
    const std::size_t bytes = static_cast<std::size_t>(characters) * sizeof(QChar);
    if (bytes > skipped + pageSize)
        madvise(start + skipped, (bytes - skipped) / pageSize * pageSize, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(text);
    Q_UNUSED(characters);
#endif
}

// ConvertText of line, a piece at a time: each piece goes to UTF-8 and its output, which is
// ASCII, straight into the result's UTF-16, so that beside the line and the result only a piece
// of each is held, never a whole copy. A piece ends after a surrogate pair, not inside it, so
// that the pieces' UTF-8 is the whole line's. Pieces small enough to stay in the processor's
// cache from one step to the next, the UTF-8 of each in the same buffer.
QString ConvertLine(const QString& line, const MappingTable& table) {
    constexpr qsizetype kPiece = 64 * 1024;
    // A UTF-16 unit takes at most three bytes of UTF-8, and a piece one unit more than kPiece.
    constexpr qsizetype kMostUtf8 = 3 * (kPiece + 1);
    // A line of "0xNN, " values gives an output as long as itself, one of "0xNN," values a
    // fifth longer; room that the output does not reach is never touched and costs no memory.
    // Room before it too, as the result is typed into.
    return TextWithRoomBefore(line.size() + line.size() / 5, [&](QString& output) {
        PiecewiseConversion conversion(table);
        const auto append = [&output](const std::string& ascii) {
            const auto size = static_cast<qsizetype>(ascii.size());
            MakeRoomReady(output, size);
            output.append(QLatin1StringView(ascii.data(), size));
        };
        // Stateless, so that a lone surrogate becomes what QString::toUtf8 makes of it.
        QStringEncoder toUtf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        std::vector<char> utf8(static_cast<std::size_t>(kMostUtf8));
        for (qsizetype from = 0; from < line.size();) {
            qsizetype to = std::min(line.size(), from + kPiece);
            if (to < line.size() && line.at(to - 1).isHighSurrogate())
                ++to;
            const char* end =
                toUtf8.appendToBuffer(utf8.data(), QStringView(line).sliced(from, to - from));
            append(conversion.Feed(
                std::string_view(utf8.data(), static_cast<std::size_t>(end - utf8.data()))));
            from = to;
        }
        append(conversion.Finish());
    });
}

// The sixteen entries' texts as a load gives them, each line's UTF-8 widened a piece at a time
// straight into the text the entry will keep, so that a huge line is never held as UTF-8 too.
class EntryTexts final : public SettingsReceiver {
public:
    void Append(std::string_view utf8, std::size_t room) override {
        QString& line = texts_.at(ended_);
        if (const std::size_t grown =
                GrownCapacity(static_cast<std::size_t>(line.size()), utf8.size(),
                              static_cast<std::size_t>(line.capacity()), room))
            line.reserve(static_cast<qsizetype>(grown));
        AppendDecoded(line, decoder_, QByteArrayView(utf8));
    }

    std::string TakeBack() override {
        std::string given = std::exchange(texts_.at(ended_), {}).toStdString();
        decoder_.resetState();
        return given;
    }

    void EndLine() override {
        QString& line = texts_.at(ended_++);
        // As QString::fromUtf8 drops it. Only UTF-8 can have given the mark: no byte of
        // Windows-1251 is read as it.
        if (line.startsWith(kByteOrderMark))
            line.remove(0, 1);
        if (KeepsTooMuchRoom(static_cast<std::size_t>(line.size()),
                             static_cast<std::size_t>(line.capacity())))
            line.squeeze();
        decoder_.resetState();
    }

    std::array<QString, kEntryCount> Texts() && { return std::move(texts_); }

private:
    std::array<QString, kEntryCount> texts_;
    std::size_t ended_ = 0;
    static constexpr QChar kByteOrderMark{0xFEFF};

    // Only ever given whole characters. It keeps a byte order mark, so that what it gave can be
    // taken back exactly.
    QStringDecoder decoder_{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
};

void InstallWindowRole() {
    static const bool installed = [] {
        QAccessible::installFactory(WindowAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

QSize ClientSizeWithin(const QMargins& frame) {
    return kOuterSize.shrunkBy(frame);
}

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TForm1>()) {
    ui_->setupUi(this);
    SetUpWindow();
    PlaceControls();
    DescribeControls();
    ConnectHandlers();
}

TForm1::~TForm1() = default;

void TForm1::SetUpWindow() {
    setLocale(QLocale(QLatin1StringView(kLanguage)));
    setFont(WindowFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    move(kWindowPosition);
    resize(ClientSizeWithin(kClassicFrame));
    ShowTable(MappingTable{});
    ui_->Button1->setFocus();
    // Each entry is saved as a line of "savc", which a line break or a zero character would end.
    for (SelectingEntry* entry : Entries())
        entry->setInsertsAsOneLine(true);
    // Untranslated, as the standard entries beside it are.
    pasteValuesOnly_ = new QAction(QStringLiteral("Paste &Values Only"), this);
    pasteValuesOnly_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    ui_->Edit1->addContextMenuAction(pasteValuesOnly_);
    FollowClipboard();
}

// The form puts every control in its place; what depends on the font is done here, once the
// window has its font: the row letters take the width of their text, and the hint a font small
// enough for its box.
void TForm1::PlaceControls() {
    for (QLabel* label : RowLabels())
        label->adjustSize();
    ShrinkFontToFit(ui_->Label17);
}

// Each row letter labels its field, and each field has a name of its own, so that a screen
// reader tells the sixteen entries apart. Only these texts are translated: the window's own
// texts are the tool's and stay as they are.
void TForm1::DescribeControls() {
    InstallWindowRole();
    const auto sources = Sources();
    const auto destinations = Destinations();
    for (std::size_t row = 0; row < sources.size(); ++row) {
        const QString letter = RowLetter(row);
        sources[row]->setAccessibleName(tr("Row %1, source bit").arg(letter));
        sources[row]->setAccessibleDescription(
            tr("The bit position, 0 to 7, that row %1 takes from each value").arg(letter));
        destinations[row]->setAccessibleName(tr("Row %1, destination bit").arg(letter));
        destinations[row]->setAccessibleDescription(
            tr("The bit position, 0 to 7, that row %1 puts its source bit in").arg(letter));
    }
    ui_->Edit1->setAccessibleName(tr("Input values"));
    ui_->Edit1->setAccessibleDescription(
        tr("Hexadecimal values, each after an x, for example 0x01, 0x54 0x3"));
    ui_->Edit2->setAccessibleName(tr("Result"));
    ui_->Edit2->setAccessibleDescription(
        tr("The values with their bits moved, each followed by a comma"));
    ui_->Button1->setAccessibleName(tr("ok"));
    ui_->Button1->setAccessibleDescription(
        tr("Converts the input values with the table into the result"));
}

void TForm1::ConnectHandlers() {
    connect(ui_->Button1, &QPushButton::clicked, this,
            [this] { Application::Handle([this] { Button1Click(); }); });
    for (SelectingEntry* entry : Entries())
        connect(entry, &SelectingEntry::clicked, this, [this, entry] { a1Click(entry); });
    for (SelectingEntry* line : {ui_->Edit1, ui_->Edit2})
        connect(line, &SelectingEntry::clicked, this, [this, line] { Edit1Click(line); });
    connect(pasteValuesOnly_, &QAction::triggered, this,
            [this] { Application::Handle([this] { PasteValuesOnly(); }); });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TForm1::FollowClipboard);
}

void TForm1::SaveTable() {
    const MappingTable table = Table();
    // Unchanged since the load failed: the file may hold the user's table, which the window
    // never read, and the table shown must not take its place.
    if (table == shownAfterFailedLoad_)
        return;
    SaveSettings(table);
    shownAfterFailedLoad_.reset();
}

bool TForm1::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Qt polishes a window once, right before it is first shown: the moment to load.
    if (event->type() == QEvent::Polish)
        Application::Handle([this] { FormCreate(); });
    // The window manager reports its frame once it has put the window in one, which moves it.
    if (event->type() == QEvent::Move)
        FitOuterSize();
    return handled;
}

void TForm1::FitOuterSize() {
    const QWindow* window = windowHandle();
    if (outerSizeFitted_ || window == nullptr || window->frameMargins().isNull())
        return;
    // Once only: afterwards the size is the user's.
    outerSizeFitted_ = true;
    resize(ClientSizeWithin(window->frameMargins()));
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Ignored until the save has succeeded, so that a save that throws keeps the window open.
    event->ignore();
    Application::Handle([this, event] {
        FormClose();
        event->accept();
    });
}

void TForm1::FormCreate() {
    // Where the load throws, the entries go on showing this table.
    shownAfterFailedLoad_ = Table();
    EntryTexts texts;
    if (LoadSettings(texts))
        ShowTexts(std::move(texts).Texts());
    shownAfterFailedLoad_.reset();
}

void TForm1::FormClose() {
    SaveTable();
}

void TForm1::Button1Click() {
    ui_->Edit2->setText(ConvertLine(ui_->Edit1->text(), Table()));
}

void TForm1::PasteValuesOnly() {
    const std::string items = ByteValuesAsItems(QGuiApplication::clipboard()->text().toStdString());
    if (items.empty())
        throw Error("The clipboard holds no byte values.");
    SelectingEntry* line = ui_->Edit1;
    const int from = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    const int to = line->hasSelectedText() ? line->selectionEnd() : line->cursorPosition();
    line->replaceText(from, to, QString::fromStdString(items));
}

// Asking for the formats only: the text itself may be megabytes, which another program would
// have to send at every change of the clipboard.
void TForm1::FollowClipboard() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    pasteValuesOnly_->setEnabled(data != nullptr && data->hasText());
}

// Selecting on every click lets the next keystroke replace the whole entry.
void TForm1::a1Click(SelectingEntry* sender) {
    sender->selectAll();
}

void TForm1::Edit1Click(SelectingEntry* sender) {
    sender->selectAll();
}

std::array<SelectingEntry*, kRowCount> TForm1::Sources() const {
    return {ui_->a1, ui_->b1, ui_->c1, ui_->d1, ui_->e1, ui_->f1, ui_->g1, ui_->h1};
}

std::array<SelectingEntry*, kRowCount> TForm1::Destinations() const {
    return {ui_->a2, ui_->b2, ui_->c2, ui_->d2, ui_->e2, ui_->f2, ui_->g2, ui_->h2};
}

std::array<SelectingEntry*, kEntryCount> TForm1::Entries() const {
    const auto sources = Sources();
    const auto destinations = Destinations();
    std::array<SelectingEntry*, kEntryCount> entries;
    for (std::size_t row = 0; row < kRowCount; ++row) {
        entries[SourceEntry(row)] = sources[row];
        entries[DestinationEntry(row)] = destinations[row];
    }
    return entries;
}

std::array<QLabel*, 16> TForm1::RowLabels() const {
    return {ui_->Label1,  ui_->Label2,  ui_->Label3,  ui_->Label4,  ui_->Label5,  ui_->Label6,
            ui_->Label7,  ui_->Label8,  ui_->Label9,  ui_->Label10, ui_->Label11, ui_->Label12,
            ui_->Label13, ui_->Label14, ui_->Label15, ui_->Label16};
}

MappingTable TForm1::Table() const {
    MappingTable table;
    const auto entries = Entries();
    for (std::size_t entry = 0; entry < kEntryCount; ++entry)
        table.entry(entry) = entries[entry]->text().toStdString();
    return table;
}

void TForm1::ShowTable(const MappingTable& table) {
    std::array<QString, kEntryCount> texts;
    for (std::size_t entry = 0; entry < kEntryCount; ++entry)
        texts[entry] = QString::fromStdString(table.entry(entry));
    ShowTexts(texts);
}

void TForm1::ShowTexts(const std::array<QString, kEntryCount>& texts) {
    const auto entries = Entries();
    for (std::size_t entry = 0; entry < kEntryCount; ++entry)
        entries[entry]->setText(texts[entry]);
}

} // namespace bitremap
