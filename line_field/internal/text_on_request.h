// SPDX-License-Identifier: MIT
#pragma once

#include <QMimeData>
#include <QString>

#include <memory>

namespace bitremap {

class KeptText;

// Plain text, under its name and as UTF-8 by name.
inline const QString kPlainText = QStringLiteral("text/plain");
// Wayland clients ask for this one; one that does not get it copies the text again and again.
inline const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");

// Text on the clipboard that is copied out of what the field kept of its text only when a
// program asks for it, so that selecting or copying millions of characters costs nothing, and
// nor does the next edit. It offers text/plain and text/plain;charset=utf-8.
class TextOnRequest : public QMimeData {
public:
    explicit TextOnRequest(std::shared_ptr<const KeptText> text);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    std::shared_ptr<const KeptText> text_;
};

} // namespace bitremap
