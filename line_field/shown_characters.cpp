// SPDX-License-Identifier: MIT
#include "line_field/internal/shown_characters.h"

namespace bitremap {

// Classifies UTF-16 units by how they show: as a space, with no width, or as the start of a flag,
// found by pairing regional indicators from the start of their run.
bool IsDrawnAsSpace(QChar c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

bool TakesNoWidth(QChar c) {
    return c.isLowSurrogate() || c.category() == QChar::Mark_NonSpacing ||
           c.category() == QChar::Mark_Enclosing;
}

bool IsRegionalIndicatorAt(QStringView text, qsizetype at) {
    if (at < 0 || at + 1 >= text.size() || !text[at].isHighSurrogate() ||
        !text[at + 1].isLowSurrogate())
        return false;
    const char32_t code = QChar::surrogateToUcs4(text[at], text[at + 1]);
    return code >= 0x1F1E6 && code <= 0x1F1FF;
}

// The unit at itself is not checked. With indicators at 0, 2 and 4, at 4 has two before it and
// starts a flag; at 2 has one and does not.
bool StartsFlag(QStringView text, qsizetype at) {
    qsizetype before = 0;
    for (qsizetype indicator = at - 2; IsRegionalIndicatorAt(text, indicator); indicator -= 2)
        ++before;
    return before % 2 == 0;
}

} // namespace bitremap
