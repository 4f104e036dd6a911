// SPDX-License-Identifier: MIT
#pragma once

// Internal to the C reader, not installed.
//
// Where a pp-number ends: the one rule that the reader's paths, byte by byte, a number at a time
// and a block of values at a time, all follow.

#include <array>
#include <cstdint>
#include <string_view>

namespace bitremap {

// The bytes that continue a pp-number without asking for the next one: digits, Latin letters,
// '_' and '.'.
constexpr std::array<bool, 256> MakeNumberBytes() {
    std::array<bool, 256> number{};
    for (const char c : std::string_view("0123456789abcdefghijklmnopqrstuvwxyz"
                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ_."))
        number[static_cast<unsigned char>(c)] = true;
    return number;
}
inline constexpr std::array<bool, 256> kNumberBytes = MakeNumberBytes();

// What a byte after a pp-number's last byte does to it: continues it, ends it, or ends it unless
// it is a sign after an exponent's letter.
enum class AfterNumber : std::uint8_t { continues, ends, endsUnlessExponent };

constexpr std::array<AfterNumber, 256> MakeAfterNumber() {
    std::array<AfterNumber, 256> after{};
    for (unsigned byte = 0; byte < 256; ++byte)
        after[byte] = kNumberBytes[byte] || byte == '\\' || byte == '\'' ? AfterNumber::continues
                                                                         : AfterNumber::ends;
    after['+'] = after['-'] = AfterNumber::endsUnlessExponent;
    return after;
}
inline constexpr std::array<AfterNumber, 256> kAfterNumber = MakeAfterNumber();

// Whether next, the byte after a pp-number's last byte, ends it without a look past next.
inline bool EndsNumber(char last, char next) {
    const AfterNumber after = kAfterNumber[static_cast<unsigned char>(next)];
    if (after != AfterNumber::endsUnlessExponent)
        return after == AfterNumber::ends;
    return last != 'e' && last != 'E' && last != 'p' && last != 'P';
}

} // namespace bitremap
