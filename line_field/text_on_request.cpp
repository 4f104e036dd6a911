// SPDX-License-Identifier: MIT
#include "line_field/internal/text_on_request.h"

namespace bitremap {

TextOnRequest::TextOnRequest(QString whole, qsizetype start, qsizetype length)
    : whole_(std::move(whole)), start_(start), length_(length) {}

QStringList TextOnRequest::formats() const {
    return {kPlainText, kUtf8Text};
}

bool TextOnRequest::hasFormat(const QString& mimeType) const {
    return mimeType == kPlainText || mimeType == kUtf8Text;
}

// QMimeData makes the bytes of either format from the text given here.
QVariant TextOnRequest::retrieveData(const QString& mimeType, QMetaType) const {
    if (!hasFormat(mimeType))
        return {};
    return whole_.mid(start_, length_);
}

} // namespace bitremap
