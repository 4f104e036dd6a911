// SPDX-License-Identifier: MIT
#include "line_field/internal/line_index.h"

#include "line_field/internal/shown_characters.h"

#include <algorithm>

namespace bitremap {

LineIndex::LineIndex(const QFont& font) : metrics_(font) {
    latin1_.fill(kUnmeasured);
}

void LineIndex::SetFont(const QFont& font) {
    metrics_ = QFontMetricsF(font);
    others_.clear();
    latin1_.fill(kUnmeasured);
    validBlocks_ = 1;
}

void LineIndex::TextChanged(const QString& text, qsizetype position) {
    text_ = &text;
    validBlocks_ = std::min(validBlocks_, position / kBlockSize + 1);
}

qreal LineIndex::Advance(char16_t character) const {
    if (character < latin1_.size()) {
        if (latin1_[character] == kUnmeasured)
            latin1_[character] = Measure(character);
        return latin1_[character];
    }
    if (const auto known = others_.constFind(character); known != others_.constEnd())
        return *known;
    return *others_.insert(character, Measure(character));
}

qreal LineIndex::Measure(char16_t character) const {
    const QChar shown(character);
    if (IsDrawnAsSpace(shown))
        return metrics_.horizontalAdvance(u' ');
    // A pair of surrogates is measured as one character of average width at its first half.
    if (shown.isHighSurrogate())
        return metrics_.averageCharWidth();
    if (TakesNoWidth(shown))
        return 0;
    return metrics_.horizontalAdvance(shown);
}

// The hot loop of a long line: Latin-1 advances from the table, summed in four independent
// chains. Advances are whole 64ths of a pixel, so every order of adding them gives the same sum.
qreal LineIndex::BlockWidth(qsizetype block) const {
    const qsizetype start = block * kBlockSize;
    const qsizetype end = std::min(text_->size(), start + kBlockSize);
    const char16_t* characters = reinterpret_cast<const char16_t*>(text_->constData());
    std::array<qreal, 4> sums{};
    qsizetype position = start;
    for (; position + 4 <= end; position += 4) {
        for (std::size_t lane = 0; lane < sums.size(); ++lane) {
            const char16_t character = characters[position + static_cast<qsizetype>(lane)];
            const bool known = character < latin1_.size() && latin1_[character] != kUnmeasured;
            sums[lane] += known ? latin1_[character] : Advance(character);
        }
    }
    for (; position < end; ++position)
        sums[0] += Advance(characters[position]);
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

void LineIndex::Update() const {
    const qsizetype size = text_ == nullptr ? 0 : text_->size();
    const qsizetype blocks = (size + kBlockSize - 1) / kBlockSize;
    if (validBlocks_ == blocks + 1 && static_cast<qsizetype>(blockStarts_.size()) == blocks + 1)
        return;
    blockStarts_.resize(static_cast<std::size_t>(blocks + 1));
    for (qsizetype block = validBlocks_ - 1; block < blocks; ++block)
        blockStarts_[block + 1] = blockStarts_[block] + BlockWidth(block);
    validBlocks_ = blocks + 1;
}

qreal LineIndex::X(qsizetype position) const {
    Update();
    const qsizetype block = position / kBlockSize;
    qreal x = blockStarts_[static_cast<std::size_t>(block)];
    for (qsizetype inside = block * kBlockSize; inside < position; ++inside)
        x += Advance(text_->at(inside).unicode());
    return x;
}

qreal LineIndex::Width() const {
    Update();
    return blockStarts_.back();
}

qsizetype LineIndex::PositionAt(qreal x) const {
    Update();
    const auto after = std::upper_bound(blockStarts_.begin(), blockStarts_.end(), x);
    if (after == blockStarts_.end())
        return text_ == nullptr ? 0 : text_->size();
    if (after == blockStarts_.begin())
        return 0;
    qsizetype position = (after - blockStarts_.begin() - 1) * kBlockSize;
    qreal start = *(after - 1);
    for (; position < text_->size(); ++position) {
        const qreal end = start + Advance(text_->at(position).unicode());
        if (x < end)
            return x - start < end - x ? position : position + 1;
        start = end;
    }
    return position;
}

} // namespace bitremap
