// SPDX-License-Identifier: MIT
#include "bench/lines.h"

#include <random>

namespace bitremap {

std::string TypicalLine(std::size_t size) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::mt19937 random(20240605);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string line;
    // The last piece starts below size and adds six characters, so the line peaks at size + 5 and
    // never reallocates.
    line.reserve(size + 6);
    while (line.size() < size) {
        const int value = byte(random);
        line += "0x";
        // High digit first: 31 gives '1', then 'F'.
        line += kHex[value >> 4];
        line += kHex[value & 0x0F];
        line += ", ";
    }
    line.resize(size);
    return line;
}

} // namespace bitremap
