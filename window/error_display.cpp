// SPDX-License-Identifier: MIT
#include "window/error_display.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace bitremap {
namespace {

// Longer words are shortened in their middle, so that a box never grows wider than a screen
// (Qt would wrap such a word anywhere only at the screen's full width, and cut it there).
constexpr qsizetype kLongestWord = 80;
// A longer text keeps its start and end, so that a box never grows higher than a screen.
constexpr qsizetype kLongestText = 400;

QString WithFullStop(QString text) {
    if (!text.isEmpty() && text.back().unicode() > u'.')
        text += u'.';
    return text;
}

QString Shortened(QStringView text, qsizetype limit) {
    if (text.size() <= limit)
        return text.toString();
    QString shortened = text.first(limit / 2).toString();
    shortened += u'…';
    shortened += text.last(limit / 2);
    return shortened;
}

QString WithShortWords(const QString& text) {
    static const QRegularExpression word(QStringLiteral("\\S+"));
    QString shortened;
    qsizetype end = 0;
    for (const QRegularExpressionMatch& match : word.globalMatch(text)) {
        shortened += QStringView(text).sliced(end, match.capturedStart() - end);
        shortened += Shortened(match.capturedView(), kLongestWord);
        end = match.capturedEnd();
    }
    shortened += QStringView(text).sliced(end);
    return shortened;
}

// Qt puts the application's name in place of an empty caption; a zero-width space keeps it empty.
QString BoxCaption() {
    const QString title = ApplicationTitle(QCoreApplication::applicationFilePath());
    return title.isEmpty() ? QStringLiteral("\u200B") : title;
}

} // namespace

QString ErrorBoxText(std::string_view message) {
    const QString text = WithFullStop(QString::fromUtf8(message.data(), message.size()));
    return Shortened(WithShortWords(text), kLongestText);
}

QString ApplicationTitle(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).fileName().section(u'.', 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

void ShowError(std::string_view message) {
    QMessageBox box(QMessageBox::Critical, BoxCaption(), ErrorBoxText(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

} // namespace bitremap
