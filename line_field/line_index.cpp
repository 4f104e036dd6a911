// SPDX-License-Identifier: MIT
#include "line_field/internal/line_index.h"

#include "line_field/internal/shown_characters.h"

#include <QTextLayout>

#include <algorithm>
#include <bit>
#include <cstring>
#include <system_error>
#include <thread>

namespace bitremap {
namespace {

constexpr char32_t kFirstRegionalIndicator = 0x1F1E6;
constexpr char32_t kRegionalIndicators = 26;
// Keys past the last code point stand for flags, one for each pair of regional indicators.
constexpr char32_t kFirstFlagKey = 0x110000;
// More than any cut changes of the x after it, in 64ths of a pixel: a search for an x that a
// block's sums pass or miss by more than this for each cut before it needs no cut measured.
constexpr std::int64_t kCutBound = 64 * 64;

bool IsRegionalIndicator(char32_t code) {
    return code >= kFirstRegionalIndicator && code < kFirstRegionalIndicator + kRegionalIndicators;
}

bool IsSurrogate(char32_t key) {
    return key >= 0xD800 && key <= 0xDFFF;
}

bool IsMark(char32_t key) {
    if (key >= kFirstFlagKey || IsSurrogate(key))
        return false;
    const QChar::Category category = QChar::category(key);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

// Characters that the layout puts into runs of their own: those of another script than Latin,
// and those of right-to-left text or its controls. A lone half of a surrogate pair has no script,
// and takes the one of the characters around it.
bool ShapedInOwnRun(char32_t key) {
    if (key >= kFirstFlagKey)
        return false;
    switch (QChar::script(key)) {
    case QChar::Script_Unknown:
    case QChar::Script_Common:
    case QChar::Script_Inherited:
    case QChar::Script_Latin:
        break;
    default:
        return true;
    }
    switch (QChar::direction(key)) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirNSM:
    case QChar::DirBN:
    case QChar::DirB:
    case QChar::DirS:
    case QChar::DirWS:
    case QChar::DirON:
        return false;
    default:
        return true;
    }
}

char32_t ShownKey(char16_t character) {
    return IsDrawnAsSpace(QChar(character)) ? u' ' : character;
}

QString KeyText(char32_t key) {
    if (key >= kFirstFlagKey) {
        const char32_t indicators[] = {
            kFirstRegionalIndicator + (key - kFirstFlagKey) / kRegionalIndicators,
            kFirstRegionalIndicator + (key - kFirstFlagKey) % kRegionalIndicators};
        return QString::fromUcs4(indicators, 2);
    }
    if (IsSurrogate(key))
        return QString(QChar(static_cast<char16_t>(key)));
    return QString::fromUcs4(&key, 1);
}

// The advance of text laid out alone as the field lays out its line, and the x after its first
// middle characters, in 64ths of a pixel. The advance is what the next glyph is placed after,
// without the overhang of the last glyph that a line's natural width takes in; it is measured
// between the text's two ends, which a character of right-to-left text has the other way round.
std::pair<std::int64_t, std::int64_t> Shape(const QFont& font, const QString& text,
                                            qsizetype middle) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const qreal advance = line.cursorToX(static_cast<int>(text.size())) - line.cursorToX(0);
    return {qRound64(qAbs(advance) * 64), qRound64(line.cursorToX(static_cast<int>(middle)) * 64)};
}

// Whether the count characters from characters on are all Latin-1, tested four at a time.
bool IsLatin1Run(const char16_t* characters, qsizetype count) {
    constexpr std::uint64_t kHighBytes = 0xFF00FF00FF00FF00;
    std::uint64_t any = 0;
    qsizetype k = 0;
    for (; k + 4 <= count; k += 4) {
        std::uint64_t four = 0;
        std::memcpy(&four, characters + k, sizeof four);
        any |= four;
    }
    for (; k < count; ++k)
        any |= characters[k];
    return (any & kHighBytes) == 0;
}

quint64 PairKey(char32_t first, char32_t second) {
    return (quint64{first} << 32) | second;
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

LineIndex::LineIndex(const QFont& font) : font_(font) {
    latin1_.fill(kUnmeasured);
}

void LineIndex::SetFont(const QFont& font) {
    font_ = font;
    latin1_.fill(kUnmeasured);
    latin1Pairs_.clear();
    others_.clear();
    pairs_.clear();
    ligatures_.clear();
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
    const auto byLength = [](qsizetype length) {
        return [length](Sums sums) { return sums.length > length; };
    };
    const auto [first, beforeFirst] = sums_.Find(byLength(std::min(position, oldSize - 1)));
    const auto [last, beforeLast] =
        sums_.Find(byLength(std::min(std::max(position, position + removed - 1), oldSize - 1)));
    const qsizetype start = beforeFirst.length;
    const qsizetype length = beforeLast.length + blocks_[last].length - start - removed + inserted;
    if (first == last && length > 0 && length <= 2 * kBlockSize) {
        const Sums block = Measure(start, start + length);
        sums_.Add(first, block - blocks_[first]);
        blocks_[first] = block;
    } else {
        ReplaceBlocks(first, last, start, length);
    }
    // The units just before and after the edit pair with others now.
    MeasureAgain(position - kPairReach, position);
    MeasureAgain(position + inserted, position + inserted + kPairReach);
    // The cuts are where they were: those whose two units on either side reach the edit have
    // other characters there now.
    const qsizetype unchanged = std::max<qsizetype>(0, position - 2 * kPairReach);
    cutsUpTo_.resize(
        std::min(cutsUpTo_.size(), static_cast<std::size_t>(unchanged / kShapedRun + 1)));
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

void LineIndex::MeasureAgain(qsizetype from, qsizetype to) {
    for (qsizetype position = std::max<qsizetype>(0, from);
         position < std::min(to, sums_.Total().length);) {
        const auto [block, before] =
            sums_.Find([position](Sums sums) { return sums.length > position; });
        const Sums measured = Measure(before.length, before.length + blocks_[block].length);
        sums_.Add(block, measured - blocks_[block]);
        blocks_[block] = measured;
        position = before.length + measured.length;
    }
}

// The first new blocks are measured first, so that the pairs that the text is made of are in the
// table when the others are summed, by several threads in a long text; a block with any other
// character or pair is measured afterwards, by the sum of known pairs where the blocks before it
// have measured them meanwhile.
void LineIndex::MakeBlocks(qsizetype start, qsizetype end, std::vector<Sums>& blocks) const {
    std::vector<Sums> made;
    for (qsizetype from = start; from < end; from += kBlockSize)
        made.push_back({std::min(end, from + kBlockSize) - from, 0, 0});
    const std::size_t first = std::min(made.size(), kFirstMeasured);
    for (std::size_t block = 0; block < first; ++block) {
        const qsizetype from = start + static_cast<qsizetype>(block) * kBlockSize;
        made[block] = Measure(from, from + made[block].length);
    }
    const std::vector<std::optional<Width64>> known = SumKnownBlocks(start, first, made);
    for (std::size_t block = first; block < made.size(); ++block) {
        const qsizetype from = start + static_cast<qsizetype>(block) * kBlockSize;
        const qsizetype length = made[block].length;
        std::optional<Width64> width = known[block];
        if (!width.has_value())
            width = SumOfKnownPairs(Text(), from, from + length);
        made[block] = width.has_value() ? Sums{length, *width, 0} : Measure(from, from + length);
    }
    blocks.insert(blocks.end(), made.begin(), made.end());
}

std::vector<std::optional<LineIndex::Width64>>
LineIndex::SumKnownBlocks(qsizetype start, std::size_t first,
                          const std::vector<Sums>& blocks) const {
    std::vector<std::optional<Width64>> widths(blocks.size());
    if (blocks.size() <= first || latin1Pairs_.empty())
        return widths;
    const std::size_t count = blocks.size() - first;
    const std::size_t threads = std::clamp<std::size_t>(
        count / kBlocksPerThread, 1, std::max(1U, std::thread::hardware_concurrency()));
    const QStringView text = Text();
    // Every block but the last is kBlockSize long.
    const auto sumShare = [&, count, threads](std::size_t thread) {
        for (std::size_t block = first + count * thread / threads;
             block < first + count * (thread + 1) / threads; ++block) {
            const qsizetype from = start + static_cast<qsizetype>(block) * kBlockSize;
            widths[block] = SumOfKnownPairs(text, from, from + blocks[block].length);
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

// One look-up for each character with its neighbour, in four independent chains; the last
// character of the line, which pairs with none, is left to Sum.
std::optional<LineIndex::Width64> LineIndex::SumOfKnownPairs(QStringView text, qsizetype from,
                                                             qsizetype to) const {
    if (to >= text.size())
        return std::nullopt;
    const auto* characters = reinterpret_cast<const char16_t*>(text.data());
    if (!IsLatin1Run(characters + from, to - from + 1))
        return std::nullopt;
    const std::int32_t* pairs = latin1Pairs_.data();
    const auto pair = [pairs, characters](qsizetype k) {
        return Width64{pairs[(std::size_t{characters[k]} << 8) | characters[k + 1]]};
    };
    Width64 lane0 = 0, lane1 = 0, lane2 = 0, lane3 = 0;
    qsizetype k = from;
    for (; k + 4 <= to; k += 4) {
        lane0 += pair(k);
        lane1 += pair(k + 1);
        lane2 += pair(k + 2);
        lane3 += pair(k + 3);
    }
    for (; k < to; ++k)
        lane0 += pair(k);
    // An unmeasured entry is far below any width that a block's entries can add up to.
    const Width64 width = (lane0 + lane1) + (lane2 + lane3);
    if (width <= Width64{kUnmeasured} / 2)
        return std::nullopt;
    return width;
}

void LineIndex::MeasureAll() const {
    blocks_.clear();
    MakeBlocks(0, Text().size(), blocks_);
    sums_.Assign(blocks_);
    stale_ = false;
    cutsUpTo_.assign(1, 0);
}

LineIndex::Unit LineIndex::UnitAt(QStringView text, qsizetype at) const {
    const QChar character = text[at];
    if (character.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        const char32_t code = QChar::surrogateToUcs4(character, text[at + 1]);
        if (IsRegionalIndicator(code) && IsRegionalIndicatorAt(text, at + 2)) {
            const char32_t second = QChar::surrogateToUcs4(text[at + 2], text[at + 3]);
            return {4, kFirstFlagKey + (code - kFirstRegionalIndicator) * kRegionalIndicators +
                           (second - kFirstRegionalIndicator)};
        }
        return {2, code};
    }
    return {1, ShownKey(character.unicode())};
}

// The start of the unit that holds the character at at.
qsizetype LineIndex::UnitStart(QStringView text, qsizetype at) const {
    qsizetype start = at;
    if (start > 0 && text[start].isLowSurrogate() && text[start - 1].isHighSurrogate())
        --start;
    if (IsRegionalIndicatorAt(text, start) && !StartsFlag(text, start))
        start -= 2;
    return start;
}

std::int32_t LineIndex::Latin1Advance(char16_t character) const {
    std::int32_t& known = latin1_[character];
    if (known == kUnmeasured)
        known = static_cast<std::int32_t>(Shape(font_, KeyText(ShownKey(character)), 0).first);
    return known;
}

const LineIndex::Measured& LineIndex::MeasureUnit(char32_t key) const {
    if (const auto known = others_.constFind(key); known != others_.constEnd())
        return *known;
    Measured measured;
    if (key < latin1_.size())
        measured.advance = Latin1Advance(static_cast<char16_t>(key));
    else if (!IsMark(key))
        measured.advance = static_cast<std::int32_t>(Shape(font_, KeyText(key), 0).first);
    measured.ownRun = ShapedInOwnRun(key);
    return *others_.insert(key, measured);
}

// What laying out two units together changes in their width, put on the first as the layout
// puts a kerning on the first glyph; the units of a ligature are remembered.
std::int32_t LineIndex::Correction(Unit first, Unit second) const {
    if (IsMark(first.key) || IsMark(second.key))
        return 0;
    const quint64 key = PairKey(first.key, second.key);
    if (const auto known = pairs_.constFind(key); known != pairs_.constEnd())
        return *known;
    const QString firstText = KeyText(first.key);
    const auto [width, middle] = Shape(font_, firstText + KeyText(second.key), firstText.size());
    const std::int64_t firstWidth = MeasureUnit(first.key).advance;
    const auto correction =
        static_cast<std::int32_t>(width - firstWidth - MeasureUnit(second.key).advance);
    if (middle != firstWidth + correction && !MeasureUnit(first.key).ownRun &&
        !MeasureUnit(second.key).ownRun)
        ligatures_.insert(key);
    return *pairs_.insert(key, correction);
}

std::int32_t LineIndex::Latin1Pair(char16_t first, char16_t second) const {
    if (latin1Pairs_.empty())
        latin1Pairs_.assign(latin1_.size() * latin1_.size(), kUnmeasured);
    std::int32_t& known = latin1Pairs_[(std::size_t{first} << 8) | second];
    if (known == kUnmeasured)
        known = Latin1Advance(first) + Correction({1, ShownKey(first)}, {1, ShownKey(second)});
    return known;
}

// The hot loop of a long line: sixteen characters at a time where they and the one after them
// are Latin-1 and their pairs measured, else a character or unit at a time.
LineIndex::Width64 LineIndex::Sum(QStringView text, qsizetype from, qsizetype to,
                                  qsizetype* ownRuns) const {
    if (latin1Pairs_.empty())
        latin1Pairs_.assign(latin1_.size() * latin1_.size(), kUnmeasured);
    const qsizetype size = text.size();
    qsizetype position = from;
    // A unit that starts before from is counted where it starts.
    if (position > 0 && position < size) {
        if (const qsizetype start = UnitStart(text, position); start < position)
            position = start + UnitAt(text, start).length;
    }
    constexpr qsizetype kRun = 16;
    Width64 sum = 0;
    while (position < to) {
        if (position + kRun <= to) {
            if (const std::optional<Width64> run =
                    SumOfKnownPairs(text, position, position + kRun)) {
                sum += *run;
                position += kRun;
                continue;
            }
        }
        const auto [width, length] = Step(text, position, ownRuns);
        sum += width;
        position += length;
    }
    return sum;
}

std::pair<LineIndex::Width64, qsizetype> LineIndex::Step(QStringView text, qsizetype position,
                                                         qsizetype* ownRuns) const {
    if (position + 1 < text.size()) {
        const char16_t first = text[position].unicode();
        const char16_t second = text[position + 1].unicode();
        if ((first | second) < latin1_.size())
            return {Latin1Pair(first, second), 1};
    }
    const Unit unit = UnitAt(text, position);
    return {UnitWidth(text, position, unit, ownRuns), unit.length};
}

LineIndex::Width64 LineIndex::UnitWidth(QStringView text, qsizetype at, Unit unit,
                                        qsizetype* ownRuns) const {
    const Measured& measured = MeasureUnit(unit.key);
    if (ownRuns != nullptr && measured.ownRun)
        ++*ownRuns;
    const qsizetype next = at + unit.length;
    return measured.advance + (next < text.size() ? Correction(unit, UnitAt(text, next)) : 0);
}

LineIndex::Sums LineIndex::Measure(qsizetype from, qsizetype to) const {
    Sums sums{to - from, 0, 0};
    sums.width = Sum(Text(), from, to, &sums.ownRuns);
    return sums;
}

// The layout shapes the pieces on either side of a cut on their own: the pair at the cut is not
// kerned, and a surrogate pair or a flag cut in two is shaped as its halves.
LineIndex::Width64 LineIndex::CutChange(qsizetype position) const {
    const QStringView text = Text();
    const char16_t before = text[position - 1].unicode();
    const char16_t after = text[position].unicode();
    if ((before | after) < latin1_.size())
        return Latin1Pair(before, after) - Latin1Advance(before);
    qsizetype start = UnitStart(text, position - 1);
    if (start > 0)
        start = UnitStart(text, start - 1);
    qsizetype end = UnitStart(text, position);
    end += UnitAt(text, end).length;
    if (end < text.size())
        end += UnitAt(text, end).length;
    const auto alone = [this, text](qsizetype from, qsizetype to) {
        const QStringView piece = text.mid(from, to - from);
        return Sum(piece, 0, piece.size());
    };
    return alone(start, end) - alone(start, position) - alone(position, end);
}

// Measured as far as a position is asked for, so that a key typed at the start of a long line
// costs no more than the cuts near it.
LineIndex::Width64 LineIndex::CutsUpTo(qsizetype position) const {
    const qsizetype size = Text().size();
    if (sums_.Total().ownRuns > 0 || size == 0)
        return 0;
    const auto cuts = static_cast<std::size_t>(std::min(position, size - 1) / kShapedRun);
    while (cutsUpTo_.size() <= cuts) {
        const auto cut = static_cast<qsizetype>(cutsUpTo_.size()) * kShapedRun;
        cutsUpTo_.push_back(cutsUpTo_.back() + CutChange(cut));
    }
    return cutsUpTo_[cuts];
}

const LineIndex::BlockTree& LineIndex::Tree() const {
    if (stale_)
        MeasureAll();
    return sums_;
}

LineIndex::Width64 LineIndex::X64(qsizetype position) const {
    const auto [block, before] =
        Tree().Find([position](Sums sums) { return sums.length > position; });
    const Width64 x = block == blocks_.size() ? sums_.Total().width
                                              : before.width + Sum(Text(), before.length, position);
    return x - CutsUpTo(position);
}

qreal LineIndex::X(qsizetype position) const {
    return static_cast<qreal>(X64(position)) / 64;
}

qreal LineIndex::Width() const {
    return static_cast<qreal>(Tree().Total().width - CutsUpTo(sums_.Total().length)) / 64;
}

qsizetype LineIndex::PositionAt(qreal x) const {
    const qreal x64 = x * 64;
    if (x64 < 0)
        return 0;
    const auto [block, before] = Tree().Find([this, x64](Sums sums) {
        const Width64 bound = sums.length / kShapedRun * kCutBound;
        if (static_cast<qreal>(sums.width - bound) > x64)
            return true;
        if (static_cast<qreal>(sums.width + bound) <= x64)
            return false;
        return static_cast<qreal>(sums.width - CutsUpTo(sums.length)) > x64;
    });
    if (block == blocks_.size())
        return sums_.Total().length;
    const QStringView text = Text();
    const qsizetype end = before.length + blocks_[block].length;
    qsizetype position = before.length;
    if (const qsizetype start = UnitStart(text, position); start < position)
        position = start + UnitAt(text, start).length;
    Width64 sum = before.width;
    Width64 start = sum - CutsUpTo(position);
    while (position < end) {
        const auto [width, length] = Step(text, position);
        const qsizetype next = position + length;
        sum += width;
        const Width64 nextX = sum - CutsUpTo(next);
        if (x64 < static_cast<qreal>(nextX))
            return x64 - static_cast<qreal>(start) < static_cast<qreal>(nextX) - x64 ? position
                                                                                     : next;
        start = nextX;
        position = next;
    }
    return position;
}

qreal LineIndex::WidthOf(QStringView text) const {
    return static_cast<qreal>(Sum(text, 0, text.size())) / 64;
}

bool LineIndex::IsInsideLigature(qsizetype position) const {
    const QStringView text = Text();
    if (position <= 0 || position >= text.size() || UnitStart(text, position) != position)
        return false;
    const Unit before = UnitAt(text, UnitStart(text, position - 1));
    const Unit after = UnitAt(text, position);
    Correction(before, after);
    return ligatures_.contains(PairKey(before.key, after.key));
}

std::vector<qsizetype> LineIndex::ShapingCuts(qsizetype from, qsizetype to) const {
    std::vector<qsizetype> cuts;
    if (Tree().Total().ownRuns > 0)
        return cuts;
    for (qsizetype cut = (from / kShapedRun + 1) * kShapedRun; cut < to; cut += kShapedRun)
        cuts.push_back(cut);
    return cuts;
}

} // namespace bitremap
