// SPDX-License-Identifier: MIT
#include "line_field/internal/shown_characters.h"

namespace bitremap {

bool IsDrawnAsSpace(QChar c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

bool TakesNoWidth(QChar c) {
    return c.isLowSurrogate() || c.category() == QChar::Mark_NonSpacing ||
           c.category() == QChar::Mark_Enclosing;
}

} // namespace bitremap
