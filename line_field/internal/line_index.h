// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace bitremap {

// The x position of every cursor position of one line of text, as a layout of the whole line puts
// it, without laying the line out: the shaped advance of each character (a surrogate pair as its
// code point, a pair of regional indicators as the flag they make), looked up once per character
// value, and for each pair of neighbours how much shaping the two together changes that (kerning,
// ligatures), looked up once per pair; summed in blocks of a few hundred characters, whose lengths
// and widths a Fenwick tree adds up. An edit measures again only the blocks it touches, so that a
// key typed into a line of millions of characters costs about what it costs in a short one; a new
// text or font is measured once, when it is first asked about. Each position asked for costs a
// block's worth of look-ups.
//
// The layout shapes a line in runs of at most kShapedRun characters, each on its own, which loses
// the pair at each cut and may split a surrogate pair or a flag there; where the line is one run of
// Latin letters and characters common to all scripts, the index knows those cuts and its sums are
// exact at every position but the middle of a ligature. Elsewhere the sums are near enough to
// find the few characters that are on screen, which are then laid out for real: where the line
// mixes scripts or directions, where a script's letters change with their neighbours, where three
// characters make one ligature, and after a cut between the two indicators of a flag, from which
// the layout pairs the indicators that follow otherwise.
class LineIndex {
public:
    // The most characters that the layout shapes as one run.
    static constexpr qsizetype kShapedRun = 4096;

    explicit LineIndex(const QFont& font);

    // Measures with font from now on.
    void SetFont(const QFont& font);
    // In text, the removed characters from position on have been replaced with inserted ones.
    // text must stay alive and unmoved until the next call, which a QString that is only ever
    // assigned to guarantees.
    void Replaced(const QString& text, qsizetype position, qsizetype removed, qsizetype inserted);

    // The x position, from the line's start, of the cursor before the character at position
    // (0 to the text's length).
    qreal X(qsizetype position) const;
    // The width of the whole line.
    qreal Width() const;
    // The cursor position nearest to x.
    qsizetype PositionAt(qreal x) const;
    // The width of text as the index measures the line's characters.
    qreal WidthOf(QStringView text) const;
    // Whether the characters before and after position are shaped into one glyph, inside which
    // the layout only shares the glyph's width out.
    bool IsInsideLigature(qsizetype position) const;
    // The positions after from and before to at which the whole line's layout cuts its shaping,
    // where the index knows them.
    std::vector<qsizetype> ShapingCuts(qsizetype from, qsizetype to) const;

private:
    // Advances in 64ths of a pixel, the unit fonts and layouts measure in, so that sums are exact
    // in any order and the same as the layout's own.
    using Width64 = std::int64_t;
    struct Sums {
        qsizetype length = 0;
        Width64 width = 0;
        // Characters of a script other than Latin, or of right-to-left text, which the layout
        // shapes in runs of their own.
        qsizetype ownRuns = 0;

        friend Sums operator+(Sums a, Sums b) {
            return {a.length + b.length, a.width + b.width, a.ownRuns + b.ownRuns};
        }
        friend Sums operator-(Sums a, Sums b) {
            return {a.length - b.length, a.width - b.width, a.ownRuns - b.ownRuns};
        }
    };
    // The sums of the blocks before any block, each update and each search in log(blocks) steps.
    class BlockTree {
    public:
        // Takes the blocks' own lengths and widths, in one pass.
        void Assign(const std::vector<Sums>& blocks);
        void Add(std::size_t block, Sums change);
        Sums Total() const { return total_; }
        // The first block at which passes(the running sums) holds, with the sums of the blocks
        // before it; the number of blocks where it never does.
        template <class Passes>
        std::pair<std::size_t, Sums> Find(Passes passes) const;

    private:
        // tree_[k] holds the sums of the blocks from k - (k & -k) to k - 1.
        std::vector<Sums> tree_{Sums{}};
        Sums total_;
    };
    // What the layout shapes as one: a character, a surrogate pair or a flag, known by its key.
    struct Unit {
        qsizetype length = 1;
        char32_t key = 0;
    };
    struct Measured {
        std::int32_t advance = 0;
        bool ownRun = false;
    };

    // Blocks are made this long; one that edits grow past twice that is made again.
    static constexpr qsizetype kBlockSize = 512;
    // A thread more for each this many blocks of a new text: about a million characters.
    static constexpr std::size_t kBlocksPerThread = 2048;
    // The blocks of a new text measured one by one before the threads sum the others with the
    // pairs that these have measured: enough for a line of hexadecimal values to have met every
    // pair of digits.
    static constexpr std::size_t kFirstMeasured = 16;
    static constexpr std::int32_t kUnmeasured = INT32_MIN;
    // How far before an edit the widths of characters may change: a flag and the unit before it.
    static constexpr qsizetype kPairReach = 5;

    Unit UnitAt(QStringView text, qsizetype at) const;
    qsizetype UnitStart(QStringView text, qsizetype at) const;
    const Measured& MeasureUnit(char32_t key) const;
    std::int32_t Latin1Advance(char16_t character) const;
    std::int32_t Latin1Pair(char16_t first, char16_t second) const;
    std::int32_t Correction(Unit first, Unit second) const;
    // The width of the units that start from from to to, each with what its pair with the next
    // unit of text changes; adds to ownRuns those that the layout shapes on their own.
    Width64 Sum(QStringView text, qsizetype from, qsizetype to, qsizetype* ownRuns = nullptr) const;
    // The width of the unit at at with what its pair with the next one changes.
    Width64 UnitWidth(QStringView text, qsizetype at, Unit unit,
                      qsizetype* ownRuns = nullptr) const;
    // The same for the unit at position, with its length; position must not be inside a unit.
    std::pair<Width64, qsizetype> Step(QStringView text, qsizetype position,
                                       qsizetype* ownRuns = nullptr) const;
    Sums Measure(qsizetype from, qsizetype to) const;
    // The width of the characters from from to to when each of them and the one after it are
    // Latin-1 and their pair is measured; nothing otherwise. Reads only the pair table, so that
    // several threads may sum at once.
    std::optional<Width64> SumOfKnownPairs(QStringView text, qsizetype from, qsizetype to) const;
    // Splits the characters from start to end into new blocks, appended to blocks.
    void MakeBlocks(qsizetype start, qsizetype end, std::vector<Sums>& blocks) const;
    // The widths of those of blocks from first on, which start at start, that SumOfKnownPairs
    // sums, by up to a thread per core in a long text.
    std::vector<std::optional<Width64>> SumKnownBlocks(qsizetype start, std::size_t first,
                                                       const std::vector<Sums>& blocks) const;
    void MeasureAll() const;
    const BlockTree& Tree() const;
    void ReplaceBlocks(std::size_t first, std::size_t last, qsizetype start, qsizetype length);
    // Measures again the blocks that hold the characters from from to to.
    void MeasureAgain(qsizetype from, qsizetype to);
    // What the layout's cut at position takes off the x of every position from there on.
    Width64 CutChange(qsizetype position) const;
    Width64 CutsUpTo(qsizetype position) const;
    Width64 X64(qsizetype position) const;
    QStringView Text() const { return text_ == nullptr ? QStringView() : QStringView(*text_); }

    QFont font_;
    mutable std::array<std::int32_t, 256> latin1_{};
    // Each Latin-1 character's advance with its pair's change for every Latin-1 character after
    // it, made when first needed.
    mutable std::vector<std::int32_t> latin1Pairs_;
    mutable QHash<char32_t, Measured> others_;
    mutable QHash<quint64, std::int32_t> pairs_;
    mutable QSet<quint64> ligatures_;
    const QString* text_ = nullptr;
    // Whether the blocks below are to be made from the whole text before they are next used.
    mutable bool stale_ = true;
    mutable std::vector<Sums> blocks_;
    mutable BlockTree sums_;
    // cutsUpTo_[k]: what the first k cuts change, as far as they are measured.
    mutable std::vector<Width64> cutsUpTo_{0};
};

} // namespace bitremap
