// SPDX-License-Identifier: MIT
#pragma once

#include <QMimeData>
#include <QString>

namespace bitremap {

// Plain text, under its name and as UTF-8 by name.
inline const QString kPlainText = QStringLiteral("text/plain");
// Wayland clients ask for this one; one that does not get it copies the text again and again.
inline const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");

// Text on the clipboard that is copied out of the field's (shared, never copied) text only when
// a program asks for it, so that selecting or copying millions of characters costs nothing. It
// offers text/plain and text/plain;charset=utf-8.
class TextOnRequest : public QMimeData {
public:
    // The length characters of whole from start.
    TextOnRequest(QString whole, qsizetype start, qsizetype length);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QString whole_;
    qsizetype start_, length_;
};

} // namespace bitremap
