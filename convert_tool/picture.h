// SPDX-License-Identifier: MIT
#pragma once

// The values before and after their conversion as pixels, side by side: what a developer checks
// a glyph by.

#include "convert_tool/files.h"
#include "convert_tool/options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bitremap {

// Draws layout.width values at a time: with rows, one line of 8 × width pixels; with columns, a
// band of eight lines with one pixel of each value, bands apart by an empty line. Each line holds
// the values before, three spaces and the values after; the last line's or band's missing values
// are spaces. █ is a set bit, · a clear one.
class Picture {
public:
    Picture(Output& output, PictureLayout layout) : output_(output), layout_(layout) {}

    void Add(std::uint8_t before, std::uint8_t after);
    // Draws what is left.
    void Finish();

private:
    void Draw();
    // The bit of a value that its k-th pixel shows, counted from the left or the top.
    unsigned Bit(unsigned k) const;
    // The k-th line of a band: the k-th pixel of each value.
    void DrawColumnValues(const std::vector<std::uint8_t>& values, unsigned k,
                          std::string& line) const;
    // A line of values: the eight pixels of each.
    void DrawRowValues(const std::vector<std::uint8_t>& values, std::string& line) const;

    Output& output_;
    PictureLayout layout_;
    bool drawn_ = false;
    std::vector<std::uint8_t> before_;
    std::vector<std::uint8_t> after_;
};

} // namespace bitremap
