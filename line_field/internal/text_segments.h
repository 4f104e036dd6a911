// SPDX-License-Identifier: MIT
#pragma once

// The pieces of a field's text that a screen reader asks for: the character, word, sentence or
// line at, before or after an offset. Each answer costs what lies around the offset, not the
// whole text, and every offset has one, the end of the text included.

#include <QAccessible>
#include <QStringView>

namespace bitremap {

// Where a view of text that is to hold the position at may start, at or before it: not inside a
// surrogate pair, nor inside a run of flags, whose regional indicators pair up from the run's
// start, so that a view starting inside one would pair them wrongly.
qsizetype ViewStartBefore(QStringView text, qsizetype at);

// A piece of text from start to end; -1 and -1 where there is none.
struct TextSegment {
    int start = -1;
    int end = -1;

    friend bool operator==(const TextSegment&, const TextSegment&) = default;
};

// The piece of the given kind that holds offset (0 to the text's length); at the end of the text
// an empty piece there, but none for a character. The whole text is one line and one paragraph,
// as in a single-line field.
TextSegment SegmentAt(QStringView text, int offset, QAccessible::TextBoundaryType type);
// The piece that ends where the piece at offset starts, or at offset where one starts there.
TextSegment SegmentBefore(QStringView text, int offset, QAccessible::TextBoundaryType type);
// The piece that starts after offset.
TextSegment SegmentAfter(QStringView text, int offset, QAccessible::TextBoundaryType type);

} // namespace bitremap
