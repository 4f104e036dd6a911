// SPDX-License-Identifier: MIT
#pragma once

// Internal to the conversion, not installed.
//
// The hexadecimal digits, written once for the integer reading, the fast scan and the vector
// kernel: the value of a digit, and how many digits a number holds.

#include <array>
#include <cstdint>
#include <optional>

namespace bitremap {

// 0 to 15 for "0" to "9", "A" to "F" and "a" to "f"; nothing for any other character.
constexpr std::optional<std::uint8_t> HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

// The characters that the scanner takes into a value: hexadecimal digits and also G and H, which
// make the value's reading fail later. Their class is a digit's value, kBadDigit for G and H and
// kNotADigit for every other byte.
constexpr std::uint8_t kNotADigit = 0xFF;
constexpr std::uint8_t kBadDigit = 0x10;

constexpr std::array<std::uint8_t, 256> MakeDigitClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned byte = 0; byte < classes.size(); ++byte) {
        const char c = static_cast<char>(byte);
        const bool isG = c == 'G' || c == 'H' || c == 'g' || c == 'h';
        classes[byte] = HexDigitValue(c).value_or(isG ? kBadDigit : kNotADigit);
    }
    return classes;
}

inline constexpr auto kDigitClass = MakeDigitClasses();

constexpr std::uint8_t DigitClass(char c) {
    return kDigitClass[static_cast<unsigned char>(c)];
}

// The 32 bits of a hexadecimal number with one more digit taken in, or nothing when it already
// has eight significant digits: a number holds at most eight, and leading zeros do not count.
constexpr std::optional<std::uint32_t> AppendHexDigit(std::uint32_t bits, std::uint8_t digit) {
    if (bits > 0x0FFFFFFFu)
        return std::nullopt;
    return bits << 4 | digit;
}

} // namespace bitremap
