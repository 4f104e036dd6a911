#include "window/error_display.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace bitremap {
namespace {

// Enough for every message of the program's own, short enough for a box of a few lines.
constexpr qsizetype kShownHead = 300;
constexpr qsizetype kShownTail = 100;

QString WithFullStop(QString text) {
    if (!text.isEmpty() && text.back().unicode() > u'.')
        text += u'.';
    return text;
}

QString Abridged(const QString& text) {
    if (text.size() <= kShownHead + 1 + kShownTail)
        return text;
    return text.first(kShownHead) + u'…' + text.last(kShownTail);
}

} // namespace

QString ErrorBoxText(std::string_view message) {
    return Abridged(WithFullStop(QString::fromUtf8(message.data(), message.size())));
}

QString ApplicationTitle(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).fileName().section(u'.', 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

void ShowError(std::string_view message) {
    QMessageBox box(QMessageBox::Critical,
                    ApplicationTitle(QCoreApplication::applicationFilePath()),
                    ErrorBoxText(message), QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

} // namespace bitremap
