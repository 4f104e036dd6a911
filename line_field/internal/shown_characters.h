// SPDX-License-Identifier: MIT
#pragma once

// How the field shows the characters of its one line, in one place, for its drawing and its
// index of widths to agree.

#include <QChar>
#include <QStringView>

namespace bitremap {

// Tabs and line breaks, which stay in the text as characters, are drawn as spaces.
bool IsDrawnAsSpace(QChar c);

// The second half of a surrogate pair and the combining marks take no width of their own: they
// are drawn with the character before them, and no cursor position lies before them.
bool TakesNoWidth(QChar c);

// Whether a regional indicator, a surrogate pair, starts at at.
bool IsRegionalIndicatorAt(QStringView text, qsizetype at);

// Whether the regional indicator at at starts a flag: they pair from the start of their run, two
// to a flag.
bool StartsFlag(QStringView text, qsizetype at);

} // namespace bitremap
