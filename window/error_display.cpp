// SPDX-License-Identifier: MIT
#include "window/error_display.h"

#include "conversion/shown_text.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace bitremap {
namespace {

// A stretch of text without a place to break a line, such as a long number, gets one after
// every character once it is longer than this: Qt would otherwise stretch the box to the
// screen's full width and cut the stretch off there.
constexpr qsizetype kLongestUnbreakable = 60;
// Lets a line break where no character shows.
constexpr char16_t kZeroWidthSpace = u'\u200B';

QString Shortened(const QString& text, qsizetype limit) {
    if (text.size() <= limit)
        return text;
    QString shortened = QStringView(text).first(limit / 2).toString();
    shortened += u'…';
    shortened += QStringView(text).last(limit / 2);
    return shortened;
}

void AppendBreakable(QString& text, QStringView stretch) {
    if (stretch.size() <= kLongestUnbreakable) {
        text += stretch;
        return;
    }
    for (const QChar c : stretch.chopped(1)) {
        text += c;
        text += kZeroWidthSpace;
    }
    text += stretch.back();
}

// The whole text where the box shows it, with every copy, for all the zero-width spaces that
// only made it wrap: they are no part of the message.
void CopiesWithoutBreaks(QMessageBox& box, const QString& message) {
    if (message.contains(kZeroWidthSpace))
        return;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &box, [] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        QString text = clipboard->text();
        if (text.contains(kZeroWidthSpace))
            clipboard->setText(text.remove(kZeroWidthSpace));
    });
}

} // namespace

QString ErrorBoxText(std::string_view message, qsizetype limit) {
    return Shortened(QString::fromStdString(ShownText(message)), limit);
}

qsizetype BoxCapacity(const QFontMetrics& metrics, const QRect& screen) {
    // Qt lays a wrapped text out at most 500 pixels or half the screen wide; three quarters of
    // the screen's height leave room for the button and the frame. A wide letter sets the count,
    // so that a text of Latin or Cyrillic letters or digits that long fits.
    const int widest =
        std::max({1, metrics.horizontalAdvance(u'W'), metrics.horizontalAdvance(u'Ж')});
    const qsizetype perLine = std::min(screen.width() / 2, 500) / widest;
    const qsizetype lines = screen.height() * 3 / 4 / std::max(1, metrics.lineSpacing());
    return std::max<qsizetype>(perLine * lines, 80);
}

QString Breakable(const QString& text) {
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    QString breakable;
    qsizetype start = 0;
    for (qsizetype end = breaks.toNextBoundary(); end > 0; end = breaks.toNextBoundary()) {
        AppendBreakable(breakable, QStringView(text).sliced(start, end - start));
        start = end;
    }
    return breakable;
}

QString ApplicationTitle(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).fileName().section(u'.', 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

namespace {

// Qt puts the application's name in place of an empty caption; a zero-width space keeps it empty.
QString BoxCaption() {
    const QString title = ApplicationTitle(QCoreApplication::applicationFilePath());
    return title.isEmpty() ? QString(kZeroWidthSpace) : title;
}

} // namespace

void ShowError(std::string_view message) {
    QWidget* parent = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, BoxCaption(), QString(), QMessageBox::Ok, parent);
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const QString text =
        ErrorBoxText(message, BoxCapacity(box.fontMetrics(), screen->availableGeometry()));
    box.setTextFormat(Qt::PlainText);
    box.setText(Breakable(text));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    CopiesWithoutBreaks(box, text);
    box.exec();
}

} // namespace bitremap
