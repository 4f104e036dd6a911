// SPDX-License-Identifier: MIT
#include "line_field/internal/text_segments.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace bitremap {
namespace {

// Boundaries this far on either side of an offset are the ones a piece and its neighbours use;
// one more than those on each side keeps the ones used away from where the finder's view ends.
constexpr int kBoundariesEachSide = 3;
constexpr int kFirstRadius = 128;

bool IsRegionalIndicatorBefore(QStringView text, qsizetype at) {
    if (at < 2 || !text[at - 2].isHighSurrogate())
        return false;
    const char32_t code = QChar::surrogateToUcs4(text[at - 2], text[at - 1]);
    return code >= 0x1F1E6 && code <= 0x1F1FF;
}

qsizetype ViewEnd(QStringView text, qsizetype at) {
    if (at > 0 && at < text.size() && text[at].isLowSurrogate())
        ++at;
    return at;
}

// Where a word starts or ends, rather than where a run of blanks may break.
bool Counts(const QTextBoundaryFinder& finder, QTextBoundaryFinder::BoundaryType kind) {
    constexpr auto kEdges = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
    return kind != QTextBoundaryFinder::Word || (finder.boundaryReasons() & kEdges);
}

// The boundaries of kind around offset, in order: the text's start and end, and the boundaries
// that a finder sees in a view around offset, widened until it holds enough on either side.
std::vector<int> BoundariesAround(QStringView text, int offset,
                                  QTextBoundaryFinder::BoundaryType kind) {
    for (qsizetype radius = kFirstRadius;; radius *= 2) {
        const qsizetype from = ViewStartBefore(text, std::max<qsizetype>(0, offset - radius));
        const qsizetype to = ViewEnd(text, std::min<qsizetype>(text.size(), offset + radius));
        QTextBoundaryFinder finder(kind, text.data() + from, to - from);
        std::vector<int> boundaries;
        int before = 0;
        int after = 0;
        for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary()) {
            const qsizetype position = from + at;
            // The view's own edges are no boundaries of the text.
            const bool edge = (at == 0 && from > 0) || (position == to && to < text.size());
            if (edge || !(at == 0 || position == to || Counts(finder, kind)))
                continue;
            boundaries.push_back(static_cast<int>(position));
            ++(position <= offset ? before : after);
        }
        if ((before >= kBoundariesEachSide || from == 0) &&
            (after >= kBoundariesEachSide || to == text.size()))
            return boundaries;
    }
}

QTextBoundaryFinder::BoundaryType FinderKind(QAccessible::TextBoundaryType type) {
    switch (type) {
    case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
    default:
        return QTextBoundaryFinder::Grapheme;
    }
}

// A single-line field is one line and one paragraph; no boundary at all means the whole text.
bool IsWholeText(QAccessible::TextBoundaryType type) {
    return type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary ||
           type == QAccessible::NoBoundary;
}

// The boundaries around an offset, and the last of them at or before it.
struct Around {
    std::vector<int> boundaries;
    std::vector<int>::const_iterator at; // the last boundary at or before offset
};

Around BoundariesAt(QStringView text, int offset, QAccessible::TextBoundaryType type) {
    Around around{BoundariesAround(text, offset, FinderKind(type)), {}};
    around.at =
        std::prev(std::upper_bound(around.boundaries.begin(), around.boundaries.end(), offset));
    return around;
}

int Length(QStringView text) {
    return static_cast<int>(text.size());
}

} // namespace

qsizetype ViewStartBefore(QStringView text, qsizetype at) {
    if (at > 0 && at < text.size() && text[at].isLowSurrogate())
        --at;
    while (IsRegionalIndicatorBefore(text, at))
        at -= 2;
    return at;
}

TextSegment SegmentAt(QStringView text, int offset, QAccessible::TextBoundaryType type) {
    if (text.isEmpty() || offset < 0 || offset > Length(text))
        return {};
    if (IsWholeText(type))
        return {0, Length(text)};
    if (offset == Length(text))
        return type == QAccessible::CharBoundary ? TextSegment{} : TextSegment{offset, offset};
    const Around around = BoundariesAt(text, offset, type);
    return {*around.at, *std::next(around.at)};
}

TextSegment SegmentBefore(QStringView text, int offset, QAccessible::TextBoundaryType type) {
    if (text.isEmpty() || offset <= 0 || offset > Length(text) || IsWholeText(type))
        return {};
    const Around around = BoundariesAt(text, offset, type);
    if (around.at == around.boundaries.begin())
        return {};
    return {*std::prev(around.at), *around.at};
}

TextSegment SegmentAfter(QStringView text, int offset, QAccessible::TextBoundaryType type) {
    if (text.isEmpty() || offset < 0 || offset >= Length(text) || IsWholeText(type))
        return {};
    const Around around = BoundariesAt(text, offset, type);
    const auto start = std::next(around.at);
    if (start == around.boundaries.end() || std::next(start) == around.boundaries.end())
        return {};
    return {*start, *std::next(start)};
}

} // namespace bitremap
