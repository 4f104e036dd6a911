// SPDX-License-Identifier: MIT
#include "line_field/internal/line_index.h"

#include "line_field/internal/shown_characters.h"

#include <algorithm>
#include <bit>

namespace bitremap {

void LineIndex::BlockTree::Assign(const std::vector<Sums>& blocks) {
    tree_.assign(blocks.size() + 1, Sums{});
    total_ = {};
    for (std::size_t k = 1; k < tree_.size(); ++k) {
        tree_[k] = tree_[k] + blocks[k - 1];
        total_ = total_ + blocks[k - 1];
        if (const std::size_t parent = k + (k & -k); parent < tree_.size())
            tree_[parent] = tree_[parent] + tree_[k];
    }
}

void LineIndex::BlockTree::Add(std::size_t block, Sums change) {
    for (std::size_t k = block + 1; k < tree_.size(); k += k & -k)
        tree_[k] = tree_[k] + change;
    total_ = total_ + change;
}

template <class Passes>
std::pair<std::size_t, LineIndex::Sums> LineIndex::BlockTree::Find(Passes passes) const {
    std::size_t block = 0;
    Sums before;
    for (std::size_t step = std::bit_floor(tree_.size() - 1); step > 0; step >>= 1) {
        const std::size_t next = block + step;
        if (next < tree_.size() && !passes(before + tree_[next])) {
            block = next;
            before = before + tree_[next];
        }
    }
    return {block, before};
}

std::pair<std::size_t, LineIndex::Sums> LineIndex::BlockTree::FindLength(qsizetype length) const {
    return Find([length](Sums sums) { return sums.length > length; });
}

std::pair<std::size_t, LineIndex::Sums> LineIndex::BlockTree::FindWidth(qreal width) const {
    return Find([width](Sums sums) { return static_cast<qreal>(sums.width) > width; });
}

LineIndex::LineIndex(const QFont& font) : metrics_(font) {
    latin1_.fill(kUnmeasured);
}

void LineIndex::SetFont(const QFont& font) {
    metrics_ = QFontMetricsF(font);
    others_.clear();
    latin1_.fill(kUnmeasured);
    latin1Complete_ = false;
    stale_ = true;
}

void LineIndex::Replaced(const QString& text, qsizetype position, qsizetype removed,
                         qsizetype inserted) {
    text_ = &text;
    if (stale_)
        return;
    const qsizetype oldSize = sums_.Total().length;
    if (position == 0 && removed == oldSize) {
        stale_ = true;
        return;
    }
    // The blocks that held the first and the last removed character; an insertion goes into the
    // block it starts in, or at the end of the line into the last one.
    const auto [first, beforeFirst] = sums_.FindLength(std::min(position, oldSize - 1));
    const auto [last, beforeLast] =
        sums_.FindLength(std::min(std::max(position, position + removed - 1), oldSize - 1));
    const qsizetype start = beforeFirst.length;
    const qsizetype length = beforeLast.length + blocks_[last].length - start - removed + inserted;
    if (first == last && length > 0 && length <= 2 * kBlockSize) {
        const Sums block{length, Measure(start, start + length)};
        sums_.Add(first, block - blocks_[first]);
        blocks_[first] = block;
    } else {
        ReplaceBlocks(first, last, start, length);
    }
}

// The rare edit that makes a block too long or empty, or spans blocks, costs a pass over the
// blocks, which are a few hundredths of the characters.
void LineIndex::ReplaceBlocks(std::size_t first, std::size_t last, qsizetype start,
                              qsizetype length) {
    std::vector<Sums> made;
    MakeBlocks(start, start + length, made);
    const auto at = blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                                  blocks_.begin() + static_cast<std::ptrdiff_t>(last + 1));
    blocks_.insert(at, made.begin(), made.end());
    sums_.Assign(blocks_);
}

void LineIndex::MakeBlocks(qsizetype start, qsizetype end, std::vector<Sums>& blocks) const {
    for (qsizetype from = start; from < end; from += kBlockSize) {
        const qsizetype to = std::min(end, from + kBlockSize);
        blocks.push_back({to - from, Measure(from, to)});
    }
}

void LineIndex::MeasureAll() const {
    blocks_.clear();
    MakeBlocks(0, text_ == nullptr ? 0 : text_->size(), blocks_);
    sums_.Assign(blocks_);
    stale_ = false;
}

LineIndex::Width64 LineIndex::Advance(char16_t character) const {
    if (character < latin1_.size()) {
        std::int32_t& known = latin1_[character];
        if (known == kUnmeasured)
            known = static_cast<std::int32_t>(MeasureAdvance(character));
        return known;
    }
    if (const auto known = others_.constFind(character); known != others_.constEnd())
        return *known;
    return *others_.insert(character, static_cast<std::int32_t>(MeasureAdvance(character)));
}

LineIndex::Width64 LineIndex::MeasureAdvance(char16_t character) const {
    const QChar shown(character);
    // A pair of surrogates is measured as one character of average width at its first half.
    qreal advance = 0;
    if (IsDrawnAsSpace(shown))
        advance = metrics_.horizontalAdvance(u' ');
    else if (shown.isHighSurrogate())
        advance = metrics_.averageCharWidth();
    else if (!TakesNoWidth(shown))
        advance = metrics_.horizontalAdvance(shown);
    return qRound64(advance * 64);
}

// The hot loop of a long line, summed in four independent chains. Where the line is longer than
// the Latin-1 table, the whole table is measured first, so that the loop takes those characters
// from it unchecked.
LineIndex::Width64 LineIndex::Measure(qsizetype from, qsizetype to) const {
    const auto* characters = reinterpret_cast<const char16_t*>(Characters());
    if (to - from > static_cast<qsizetype>(latin1_.size()) && !latin1Complete_) {
        for (std::size_t character = 0; character < latin1_.size(); ++character)
            Advance(static_cast<char16_t>(character));
        latin1Complete_ = true;
    }
    const bool complete = latin1Complete_;
    std::array<Width64, 4> sums{};
    qsizetype position = from;
    const auto add = [&](std::size_t lane) {
        const char16_t character = characters[position + static_cast<qsizetype>(lane)];
        sums[lane] +=
            complete && character < latin1_.size() ? latin1_[character] : Advance(character);
    };
    for (; position + 4 <= to; position += 4) {
        for (std::size_t lane = 0; lane < sums.size(); ++lane)
            add(lane);
    }
    for (; position < to; ++position)
        add(0);
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

const LineIndex::BlockTree& LineIndex::Tree() const {
    if (stale_)
        MeasureAll();
    return sums_;
}

qreal LineIndex::X(qsizetype position) const {
    const auto [block, before] = Tree().FindLength(position);
    const Width64 x = block == blocks_.size() ? sums_.Total().width
                                              : before.width + Measure(before.length, position);
    return static_cast<qreal>(x) / 64;
}

qreal LineIndex::Width() const {
    return static_cast<qreal>(Tree().Total().width) / 64;
}

qsizetype LineIndex::PositionAt(qreal x) const {
    const qreal x64 = x * 64;
    if (x64 < 0)
        return 0;
    const auto [block, before] = Tree().FindWidth(x64);
    if (block == blocks_.size())
        return sums_.Total().length;
    qsizetype position = before.length;
    Width64 start = before.width;
    for (const qsizetype end = position + blocks_[block].length; position < end; ++position) {
        const Width64 next = start + Advance(Characters()[position].unicode());
        if (x64 < static_cast<qreal>(next))
            return x64 - static_cast<qreal>(start) < static_cast<qreal>(next) - x64 ? position
                                                                                    : position + 1;
        start = next;
    }
    return position;
}

qreal LineIndex::WidthOf(QStringView text) const {
    Width64 sum = 0;
    for (const QChar c : text)
        sum += Advance(c.unicode());
    return static_cast<qreal>(sum) / 64;
}

} // namespace bitremap
