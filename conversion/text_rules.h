// SPDX-License-Identifier: MIT
#pragma once

// Rules about text that more than one part of the program applies, each written here once: the
// value of a hexadecimal digit, how many digits a number holds, and where a UTF-8 character ends.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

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

// The 32 bits of a hexadecimal number with one more digit taken in, or nothing when it already
// has eight significant digits: a number holds at most eight, and leading zeros do not count.
constexpr std::optional<std::uint32_t> AppendHexDigit(std::uint32_t bits, std::uint8_t digit) {
    if (bits > 0x0FFFFFFFu)
        return std::nullopt;
    return bits << 4 | digit;
}

// The length of the well-formed UTF-8 sequence at the start of text, or 0 when text is empty or
// starts with none. Well-formed means the shortest form, no surrogate and nothing past U+10FFFF,
// which the range allowed for the second byte decides.
constexpr std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    const unsigned lead = byte(0);
    if (text.empty())
        return 0;
    if (lead < 0x80)
        return 1;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF)
            return 0;
    return length;
}

} // namespace bitremap
