// SPDX-License-Identifier: MIT
#include "window/main_window.h"

#include "settings/settings.h"
#include "window/application.h"
#include "window/build_info.h"
#include "window/clickable_line_edit.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QWindow>

#include <cstddef>

namespace bitremap {
namespace {

// Designed at 96 dots per inch on the classic Windows frame, whose 4-pixel borders and 19-pixel
// title bar make the window 439 x 239 pixels from the outside.
constexpr QPoint kWindowPosition{192, 114};
constexpr QSize kOuterSize{439, 239};
constexpr QMargins kClassicFrame{4, 23, 4, 4};
constexpr int kRowPitch = 24;
constexpr QSize kEntrySize{25, 21};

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

template <class Widget>
Widget* CreateNamed(QWidget* parent, const char* name) {
    auto* widget = new Widget(parent);
    widget->setObjectName(QLatin1StringView(name));
    return widget;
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

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    CreateControls();
    PlaceControls();
    DescribeControls();
    ConnectHandlers();
}

// Created in tab order, so that Qt's focus chain is the one the tool has: the button first,
// then the sources, the destinations, the input and the output line.
void TForm1::CreateControls() {
    Button1 = CreateNamed<QPushButton>(this, "Button1");
    a1 = CreateNamed<ClickableLineEdit>(this, "a1");
    b1 = CreateNamed<ClickableLineEdit>(this, "b1");
    c1 = CreateNamed<ClickableLineEdit>(this, "c1");
    d1 = CreateNamed<ClickableLineEdit>(this, "d1");
    e1 = CreateNamed<ClickableLineEdit>(this, "e1");
    f1 = CreateNamed<ClickableLineEdit>(this, "f1");
    g1 = CreateNamed<ClickableLineEdit>(this, "g1");
    h1 = CreateNamed<ClickableLineEdit>(this, "h1");
    a2 = CreateNamed<ClickableLineEdit>(this, "a2");
    b2 = CreateNamed<ClickableLineEdit>(this, "b2");
    c2 = CreateNamed<ClickableLineEdit>(this, "c2");
    d2 = CreateNamed<ClickableLineEdit>(this, "d2");
    e2 = CreateNamed<ClickableLineEdit>(this, "e2");
    f2 = CreateNamed<ClickableLineEdit>(this, "f2");
    g2 = CreateNamed<ClickableLineEdit>(this, "g2");
    h2 = CreateNamed<ClickableLineEdit>(this, "h2");
    Edit1 = CreateNamed<ClickableLineEdit>(this, "Edit1");
    Edit2 = CreateNamed<ClickableLineEdit>(this, "Edit2");
    Label1 = CreateNamed<QLabel>(this, "Label1");
    Label2 = CreateNamed<QLabel>(this, "Label2");
    Label3 = CreateNamed<QLabel>(this, "Label3");
    Label4 = CreateNamed<QLabel>(this, "Label4");
    Label5 = CreateNamed<QLabel>(this, "Label5");
    Label6 = CreateNamed<QLabel>(this, "Label6");
    Label7 = CreateNamed<QLabel>(this, "Label7");
    Label8 = CreateNamed<QLabel>(this, "Label8");
    Label9 = CreateNamed<QLabel>(this, "Label9");
    Label10 = CreateNamed<QLabel>(this, "Label10");
    Label11 = CreateNamed<QLabel>(this, "Label11");
    Label12 = CreateNamed<QLabel>(this, "Label12");
    Label13 = CreateNamed<QLabel>(this, "Label13");
    Label14 = CreateNamed<QLabel>(this, "Label14");
    Label15 = CreateNamed<QLabel>(this, "Label15");
    Label16 = CreateNamed<QLabel>(this, "Label16");
    Label17 = CreateNamed<QLabel>(this, "Label17");
}

void TForm1::PlaceControls() {
    setWindowTitle(QStringLiteral("bitremap"));
    setLocale(QLocale(QLatin1StringView(kLanguage)));
    setFont(WindowFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    move(kWindowPosition);
    resize(ClientSizeWithin(kClassicFrame));

    const auto sources = Sources();
    const auto destinations = Destinations();
    const auto labels = RowLabels();
    for (std::size_t row = 0; row < sources.size(); ++row) {
        const int top = 8 + kRowPitch * static_cast<int>(row);
        const QString position = QString::number(row);
        sources[row]->setGeometry(QRect({24, top}, kEntrySize));
        sources[row]->setText(position);
        destinations[row]->setGeometry(QRect({80, top}, kEntrySize));
        destinations[row]->setText(position);
        for (QLabel* label : {labels[row], labels[row + sources.size()]}) {
            label->setText(RowLetter(row));
            label->adjustSize();
        }
        labels[row]->move(8, top + 8);
        labels[row + sources.size()]->move(64, top + 8);
    }

    Edit1->setGeometry(120, 8, 297, 21);
    Edit2->setGeometry(120, 40, 297, 21);
    Button1->setGeometry(208, 72, 75, 25);
    Button1->setText(QStringLiteral("ok"));
    // Enter and Return press the button while it has the focus, as Space does; being no
    // window's default button, it is not pressed by Enter in another field.
    Button1->setAutoDefault(true);
    Button1->setFocus();
    Label17->setGeometry(144, 112, 250, 26);
    Label17->setWordWrap(true);
    Label17->setText(
        QStringLiteral("цифры должны быть в шестнадцатиричном виде пример - 0x01, 0x54 0x3"));
    ShrinkFontToFit(Label17);
}

// Each row letter labels its field, and each field has a name of its own, so that a screen
// reader tells the sixteen entries apart. Only these texts are translated: the window's own
// texts are the tool's and stay as they are.
void TForm1::DescribeControls() {
    InstallWindowRole();
    const auto sources = Sources();
    const auto destinations = Destinations();
    const auto labels = RowLabels();
    for (std::size_t row = 0; row < sources.size(); ++row) {
        const QString letter = RowLetter(row);
        labels[row]->setBuddy(sources[row]);
        labels[row + sources.size()]->setBuddy(destinations[row]);
        sources[row]->setAccessibleName(tr("Row %1, source bit").arg(letter));
        sources[row]->setAccessibleDescription(
            tr("The bit position, 0 to 7, that row %1 takes from each value").arg(letter));
        destinations[row]->setAccessibleName(tr("Row %1, destination bit").arg(letter));
        destinations[row]->setAccessibleDescription(
            tr("The bit position, 0 to 7, that row %1 puts its source bit in").arg(letter));
    }
    Edit1->setAccessibleName(tr("Input values"));
    Edit1->setAccessibleDescription(
        tr("Hexadecimal values, each after an x, for example 0x01, 0x54 0x3"));
    Edit2->setAccessibleName(tr("Result"));
    Edit2->setAccessibleDescription(
        tr("The values with their bits moved, each followed by a comma"));
    Button1->setAccessibleName(tr("ok"));
    Button1->setAccessibleDescription(
        tr("Converts the input values with the table into the result"));
}

void TForm1::ConnectHandlers() {
    connect(Button1, &QPushButton::clicked, this,
            [this] { Application::Handle([this] { Button1Click(); }); });
    for (const auto& column : {Sources(), Destinations()}) {
        for (ClickableLineEdit* entry : column)
            connect(entry, &ClickableLineEdit::clicked, this, [this, entry] { a1Click(entry); });
    }
    for (ClickableLineEdit* line : {Edit1, Edit2})
        connect(line, &ClickableLineEdit::clicked, this, [this, line] { Edit1Click(line); });
}

void TForm1::SaveTable() const {
    SaveSettings(Table());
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
    MappingTable table = Table();
    LoadSettings(table);
    ShowTable(table);
}

void TForm1::FormClose() {
    SaveTable();
}

void TForm1::Button1Click() {
    const std::string output = ConvertText(Edit1->text().toStdString(), Table());
    Edit2->setText(QString::fromStdString(output));
}

// Selecting on every click lets the next keystroke replace the whole entry.
void TForm1::a1Click(ClickableLineEdit* sender) {
    sender->selectAll();
}

void TForm1::Edit1Click(ClickableLineEdit* sender) {
    sender->selectAll();
}

std::array<ClickableLineEdit*, 8> TForm1::Sources() const {
    return {a1, b1, c1, d1, e1, f1, g1, h1};
}

std::array<ClickableLineEdit*, 8> TForm1::Destinations() const {
    return {a2, b2, c2, d2, e2, f2, g2, h2};
}

std::array<QLabel*, 16> TForm1::RowLabels() const {
    return {Label1, Label2,  Label3,  Label4,  Label5,  Label6,  Label7,  Label8,
            Label9, Label10, Label11, Label12, Label13, Label14, Label15, Label16};
}

MappingTable TForm1::Table() const {
    MappingTable table;
    const auto sources = Sources();
    const auto destinations = Destinations();
    for (std::size_t row = 0; row < table.rows.size(); ++row)
        table.rows[row] = {sources[row]->text().toStdString(),
                           destinations[row]->text().toStdString()};
    return table;
}

void TForm1::ShowTable(const MappingTable& table) {
    const auto sources = Sources();
    const auto destinations = Destinations();
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        sources[row]->setText(QString::fromStdString(table.rows[row].source));
        destinations[row]->setText(QString::fromStdString(table.rows[row].destination));
    }
}

} // namespace bitremap
