// SPDX-License-Identifier: MIT
// PiecewiseConversion: the line cut where the scan starts afresh, each part converted whole.

#include "conversion/conversion.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace bitremap {

namespace {

// The characters that a token takes: the hexadecimal digits, and G and H, whose reading fails.
bool InDigitSet(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h');
}

// An "x" followed by a digit sets the token to that digit, whatever it held: the values from
// here on do not depend on the text before. Such an "x" byte is one character in any text, since
// no byte of a longer UTF-8 sequence is ASCII.
bool StartsToken(std::string_view text, std::size_t at) {
    return (text[at] == 'x' || text[at] == 'X') && InDigitSet(text[at + 1]);
}

} // namespace

std::string PiecewiseConversion::Feed(std::string_view piece) {
    held_.append(piece);
    if (held_.size() < 2)
        return {};
    // The last place where a token starts, after the first character: what lies before it is
    // converted, and it stays held. Each byte is looked at once, however long a stretch without
    // such a place grows.
    std::size_t cut = held_.size() - 2;
    const std::size_t searchedDown = std::max<std::size_t>(unsearched_, 1);
    while (cut >= searchedDown && !StartsToken(held_, cut))
        --cut;
    unsearched_ = held_.size() - 1;
    if (cut < searchedDown)
        return {};
    // The values before the cut look at most two characters past it: the "x", no digit, as the
    // space that stands in for it here, and the digit.
    const char x = held_[cut];
    held_[cut] = ' ';
    std::string output = ConvertText(std::string_view(held_).substr(0, cut + 2), table_);
    held_[cut] = x;
    held_.erase(0, cut);
    unsearched_ -= cut;
    return output;
}

std::string PiecewiseConversion::Finish() {
    std::string output = ConvertText(held_, table_);
    held_.clear();
    unsearched_ = 0;
    return output;
}

} // namespace bitremap
