// SPDX-License-Identifier: MIT
#include "convert_tool/picture.h"

#include <string>
#include <string_view>

namespace bitremap {

namespace {

// Each pixel is several bytes in UTF-8, hence text rather than a char; padding must count pixels,
// not bytes.
constexpr std::string_view kSet = "█";
constexpr std::string_view kClear = "·";
constexpr std::string_view kBetween = "   ";

std::string_view Pixel(std::uint8_t value, unsigned bit) {
    return (value >> bit & 1) != 0 ? kSet : kClear;
}

} // namespace

void Picture::Add(std::uint8_t before, std::uint8_t after) {
    before_.push_back(before);
    after_.push_back(after);
    // Drawing at exactly width values, which must be at least 1, keeps the subtraction in Draw
    // from wrapping below zero.
    if (before_.size() == layout_.width)
        Draw();
}

void Picture::Finish() {
    // Nothing is left when the count was a multiple of width, or zero; drawing then would add a
    // blank line or band.
    if (!before_.empty())
        Draw();
}

unsigned Picture::Bit(unsigned k) const {
    return layout_.lsbFirst ? k : 7 - k;
}

void Picture::DrawColumnValues(const std::vector<std::uint8_t>& values, unsigned k,
                               std::string& line) const {
    for (const std::uint8_t value : values)
        line += Pixel(value, Bit(k));
}

void Picture::DrawRowValues(const std::vector<std::uint8_t>& values, std::string& line) const {
    for (const std::uint8_t value : values)
        for (unsigned k = 0; k < 8; ++k)
            line += Pixel(value, Bit(k));
}

void Picture::Draw() {
    // With width 8 and 3 values left, 5 are missing: 5 spaces in each line of a band, or 40 in a
    // row.
    const std::size_t missing = layout_.width - before_.size();
    std::string lines;
    if (layout_.columns) {
        if (drawn_)
            lines += '\n';
        for (unsigned k = 0; k < 8; ++k) {
            DrawColumnValues(before_, k, lines);
            // Padding only the values before keeps the values after aligned with earlier bands.
            lines.append(missing, ' ').append(kBetween);
            DrawColumnValues(after_, k, lines);
            lines += '\n';
        }
    } else {
        DrawRowValues(before_, lines);
        lines.append(missing * 8, ' ').append(kBetween);
        DrawRowValues(after_, lines);
        lines += '\n';
    }
    output_.Write(lines);
    drawn_ = true;
    before_.clear();
    after_.clear();
}

} // namespace bitremap
