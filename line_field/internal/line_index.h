// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <array>
#include <vector>

namespace bitremap {

// The x position of every cursor position of one line of text, without laying the line out: the
// advance of each character, looked up once per character value, summed in blocks. A line of
// millions of characters costs one pass over it after a change and a block's worth of look-ups
// for each position asked for. The advances are those of the font with shaping off, so that they
// add up exactly as plain text is drawn; where a script needs shaping the sums are near enough to
// find the few characters that are on screen, which are then laid out for real.
class LineIndex {
public:
    explicit LineIndex(const QFont& font);

    // Measures with font from now on.
    void SetFont(const QFont& font);
    // The line's text changed from position on; text must stay alive and unmoved until the next
    // call, which a QString that is only ever assigned to guarantees.
    void TextChanged(const QString& text, qsizetype position);

    // The x position, from the line's start, of the cursor before the character at position.
    qreal X(qsizetype position) const;
    // The width of the whole line.
    qreal Width() const;
    // The cursor position nearest to x.
    qsizetype PositionAt(qreal x) const;

    // The advance that a character is given when it is drawn on its own.
    qreal Advance(char16_t character) const;

private:
    static constexpr qsizetype kBlockSize = 256;
    // Characters are measured when first met, so that a field of a few characters measures few.
    static constexpr qreal kUnmeasured = -1;

    qreal Measure(char16_t character) const;
    void Update() const;
    qreal BlockWidth(qsizetype block) const;

    QFontMetricsF metrics_;
    mutable std::array<qreal, 256> latin1_{};
    mutable QHash<char16_t, qreal> others_;
    const QString* text_ = nullptr;
    // blockStarts_[k] is the x of position k * kBlockSize; the last entry is the line's width.
    mutable std::vector<qreal> blockStarts_{0};
    mutable qsizetype validBlocks_ = 1;
};

} // namespace bitremap
