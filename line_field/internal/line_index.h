// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace bitremap {

// The x position of every cursor position of one line of text, without laying the line out: the
// advance of each character, looked up once per character value, summed in blocks of a few
// hundred characters, whose lengths and widths a Fenwick tree adds up. An edit measures again
// only the blocks it touches, so that a key typed into a line of millions of characters costs
// about what it costs in a short one; a new text or font is measured once, when it is first asked
// about, a long one by several threads. Each position asked for costs a block's worth of look-ups.
// The advances are those of the font with shaping off, so that they add up exactly as plain text is
// drawn; where a script needs shaping the sums are near enough to find the few characters that are
// on screen, which are then laid out for real.
class LineIndex {
public:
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

private:
    // Advances in 64ths of a pixel, the unit fonts measure in, so that sums are exact in any order
    // and the same as the font's own.
    using Width64 = std::int64_t;
    struct Sums {
        qsizetype length = 0;
        Width64 width = 0;

        friend Sums operator+(Sums a, Sums b) { return {a.length + b.length, a.width + b.width}; }
        friend Sums operator-(Sums a, Sums b) { return {a.length - b.length, a.width - b.width}; }
    };
    // The sums of the blocks before any block, each update and each search in log(blocks) steps.
    class BlockTree {
    public:
        // Takes the blocks' own lengths and widths, in one pass.
        void Assign(const std::vector<Sums>& blocks);
        void Add(std::size_t block, Sums change);
        Sums Total() const { return total_; }
        // The first block at which the running sum of lengths passes length, or of widths passes
        // width, with the sums of the blocks before it; the number of blocks where none does.
        std::pair<std::size_t, Sums> FindLength(qsizetype length) const;
        std::pair<std::size_t, Sums> FindWidth(qreal width) const;

    private:
        template <class Passes>
        std::pair<std::size_t, Sums> Find(Passes passes) const;

        // tree_[k] holds the sums of the blocks from k - (k & -k) to k - 1.
        std::vector<Sums> tree_{Sums{}};
        Sums total_;
    };

    // Blocks are made this long; one that edits grow past twice that is made again.
    static constexpr qsizetype kBlockSize = 512;
    // Characters are measured when first met, so that a field of a few characters measures few
    // and a long line only those it holds: some, such as U+0000, send the font looking through
    // every fallback font.
    static constexpr std::int32_t kUnmeasured = -1;
    // The fewest blocks that a thread of its own sums when a new text is measured, about a
    // million characters: fewer take less time than starting it.
    static constexpr std::size_t kBlocksPerThread = 2048;

    Width64 Advance(char16_t character) const;
    Width64 MeasureAdvance(char16_t character) const;
    Width64 Measure(qsizetype from, qsizetype to) const;
    // Splits the characters from start to end into new blocks, appended to blocks.
    void MakeBlocks(qsizetype start, qsizetype end, std::vector<Sums>& blocks) const;
    void MeasureAll() const;
    // The widths of the blocks after the first of blocks, made from the characters from start
    // on, whose characters are all Latin-1 ones in the Latin-1 table; none for the others.
    std::vector<std::optional<Width64>> SumLatin1Blocks(qsizetype start,
                                                        const std::vector<Sums>& blocks) const;
    static qsizetype BlockStart(std::size_t block) {
        return static_cast<qsizetype>(block) * kBlockSize;
    }
    const BlockTree& Tree() const;
    void ReplaceBlocks(std::size_t first, std::size_t last, qsizetype start, qsizetype length);
    const QChar* Characters() const { return text_->constData(); }

    QFontMetricsF metrics_;
    // Negative for the characters not measured yet.
    mutable std::array<std::int32_t, 256> latin1_{};
    mutable QHash<char16_t, std::int32_t> others_;
    const QString* text_ = nullptr;
    // Whether the blocks below are to be made from the whole text before they are next used.
    mutable bool stale_ = true;
    mutable std::vector<Sums> blocks_;
    mutable BlockTree sums_;
};

} // namespace bitremap
