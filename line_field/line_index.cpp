// SPDX-License-Identifier: MIT
#include "line_field/internal/line_index.h"

#include "line_field/internal/shown_characters.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

namespace bitremap {
namespace {

// The first characters of a text whose advances a Latin-1 table holds, and their sum.
struct Latin1Run {
    qsizetype length;
    std::int64_t width;
};

// The hot loop of a long line: the advances of the characters from characters on, up to count
// of them or to the first that is not Latin-1 or not measured yet (negative in table). Eight
// characters at a time are told Latin-1 by one test of all their bits above the lowest eight,
// their advances told measured by one test of all their signs, and summed in four independent
// chains; the sum does not depend on the order, so the byte order of the words does not matter.
Latin1Run SumLatin1(const char16_t* characters, qsizetype count,
                    const std::array<std::int32_t, 256>& table) {
    constexpr std::size_t kRun = 8;
    constexpr std::uint64_t kAboveLatin1 = 0xFF00'FF00'FF00'FF00;
    std::array<std::int64_t, 4> sums{};
    qsizetype position = 0;
    for (; position + static_cast<qsizetype>(kRun) <= count; position += kRun) {
        std::array<std::uint64_t, 2> words{};
        std::memcpy(words.data(), characters + position, sizeof words);
        if (((words[0] | words[1]) & kAboveLatin1) != 0)
            break;
        std::array<std::int32_t, kRun> advances{};
        std::int32_t signs = 0;
        for (std::size_t k = 0; k < kRun; ++k) {
            advances[k] = table[(words[k / 4] >> (16 * (k % 4))) & 0xFF];
            signs |= advances[k];
        }
        if (signs < 0)
            break;
        for (std::size_t k = 0; k < kRun; ++k)
            sums[k % 4] += advances[k];
    }
    for (; position < count && characters[position] < table.size() &&
           table[characters[position]] >= 0;
         ++position)
        sums[0] += table[characters[position]];
    return {position, (sums[0] + sums[1]) + (sums[2] + sums[3])};
}

} // namespace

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

// The first new block is measured first, so that the Latin-1 characters that the text is made of
// are in the table when the others are summed, by several threads in a long text; a block with
// any other character is measured afterwards.
void LineIndex::MakeBlocks(qsizetype start, qsizetype end, std::vector<Sums>& blocks) const {
    std::vector<Sums> made;
    for (qsizetype from = start; from < end; from += kBlockSize)
        made.push_back({std::min(end, from + kBlockSize) - from, 0});
    if (!made.empty())
        made.front().width = Measure(start, start + made.front().length);
    const std::vector<std::optional<Width64>> latin1Widths = SumLatin1Blocks(start, made);
    for (std::size_t block = 1; block < made.size(); ++block) {
        const qsizetype from = start + BlockStart(block);
        made[block].width = latin1Widths[block].has_value()
                                ? *latin1Widths[block]
                                : Measure(from, from + made[block].length);
    }
    blocks.insert(blocks.end(), made.begin(), made.end());
}

void LineIndex::MeasureAll() const {
    blocks_.clear();
    MakeBlocks(0, text_ == nullptr ? 0 : text_->size(), blocks_);
    sums_.Assign(blocks_);
    stale_ = false;
}

// The threads only read the Latin-1 table.
std::vector<std::optional<LineIndex::Width64>>
LineIndex::SumLatin1Blocks(qsizetype start, const std::vector<Sums>& blocks) const {
    std::vector<std::optional<Width64>> widths(blocks.size());
    if (blocks.size() < 2)
        return widths;
    const std::size_t count = blocks.size() - 1;
    const std::size_t threads = std::clamp<std::size_t>(
        count / kBlocksPerThread, 1, std::max(1U, std::thread::hardware_concurrency()));
    const auto sumShare = [&, count, threads](std::size_t thread) {
        const auto* characters = reinterpret_cast<const char16_t*>(Characters()) + start;
        for (std::size_t block = 1 + count * thread / threads;
             block < 1 + count * (thread + 1) / threads; ++block) {
            const qsizetype length = blocks[block].length;
            const Latin1Run run = SumLatin1(characters + BlockStart(block), length, latin1_);
            if (run.length == length)
                widths[block] = run.width;
        }
    };
    std::vector<std::jthread> helpers;
    for (std::size_t thread = 1; thread < threads; ++thread) {
        try {
            helpers.emplace_back(sumShare, thread);
        } catch (const std::system_error&) {
            // Where no thread can be started, this one takes its share.
            sumShare(thread);
        }
    }
    sumShare(0);
    helpers.clear();
    return widths;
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

LineIndex::Width64 LineIndex::Measure(qsizetype from, qsizetype to) const {
    const auto* characters = reinterpret_cast<const char16_t*>(Characters());
    Width64 width = 0;
    for (qsizetype position = from; position < to;) {
        const Latin1Run run = SumLatin1(characters + position, to - position, latin1_);
        position += run.length;
        width += run.width;
        if (position < to)
            width += Advance(characters[position++]);
    }
    return width;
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
