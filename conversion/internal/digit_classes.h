// SPDX-License-Identifier: MIT
#pragma once

// Internal to the conversion, not installed.
//
// The hexadecimal digits as the vector kernels find them: two byte shuffles of sixteen entries,
// one by the high and one by the low four bits of a character, and what they give for every
// byte checked against HexDigitValue when the library is built.

#include "conversion/internal/hex_digits.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace bitremap {

// A digit character's class by its high and by its low four bits: "0"-"9" have 3 and 0 to 9,
// "A"-"F" and "a"-"f" 4 or 6 and 1 to 6. A character is a hexadecimal digit when the classes of
// its two halves share a bit. The class of the high half also turns the character into its
// value in the low four bits when added to it ("0" + 0x20 = 0x50, "A" + 0x19 = 0x5A), and keeps
// bit 7 clear, which the remapping shuffle reads as "zero".
constexpr std::uint8_t kDecimalClass = 0x20;
constexpr std::uint8_t kLetterClass = 0x10;
constexpr std::uint8_t kLetterValue = 0x09;

constexpr std::array<std::int8_t, 16> HighHalfClasses() {
    std::array<std::int8_t, 16> classes{};
    classes['0' >> 4] = kDecimalClass;
    classes['A' >> 4] = kLetterClass | kLetterValue;
    classes['a' >> 4] = kLetterClass | kLetterValue;
    return classes;
}

constexpr std::array<std::int8_t, 16> LowHalfClasses() {
    std::array<std::int8_t, 16> classes{};
    for (std::size_t k = 0; k <= 9; ++k)
        classes[k] = kDecimalClass;
    for (std::size_t k = 'A' & 15; k <= ('F' & 15); ++k)
        classes[k] = kDecimalClass | kLetterClass;
    return classes;
}

// Whether the classes take exactly the bytes that HexDigitValue takes, and give their values,
// with bit 7 of the value clear: the classes worked out as a byte shuffle looks them up, which
// gives zero for an index with bit 7 set.
constexpr bool ClassesAgreeWithHexDigitValue() {
    const auto highClasses = HighHalfClasses();
    const auto lowClasses = LowHalfClasses();
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto highClass = static_cast<std::uint8_t>(highClasses[byte >> 4]);
        const auto lowClass = byte >= 0x80 ? 0u : static_cast<std::uint8_t>(lowClasses[byte & 15]);
        const auto value = static_cast<std::uint8_t>(byte + highClass);
        const auto digit = HexDigitValue(static_cast<char>(byte));
        if (((highClass & lowClass) != 0) != digit.has_value())
            return false;
        if (digit && ((value & 0x0F) != *digit || (value & 0x80) != 0))
            return false;
    }
    return true;
}

static_assert(ClassesAgreeWithHexDigitValue(), "the kernels' digits are the hexadecimal digits");

} // namespace bitremap
