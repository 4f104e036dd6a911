// SPDX-License-Identifier: MIT
#include "line_field/internal/text_on_request.h"

#include "line_field/internal/kept_text.h"

#include <utility>

namespace bitremap {

TextOnRequest::TextOnRequest(std::shared_ptr<const KeptText> text) : text_(std::move(text)) {}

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
    return text_->Text();
}

} // namespace bitremap
