// SPDX-License-Identifier: MIT
#pragma once

// Internal to the C reader, not installed.
//
// "0x3E" or "0X3e", the literal of most fonts' values, read without a branch on its digits: in
// a font they are as good as random, and a branch on each would be mispredicted half the time.

#include "c_source/integer_literal.h"

#include <array>
#include <cstdint>

namespace bitremap {

struct HexDigitKind {
    std::uint8_t value = 16;
    LetterCase letters = LetterCase::none;
};

constexpr std::array<HexDigitKind, 256> MakeHexDigitKinds() {
    std::array<HexDigitKind, 256> kinds{};
    for (std::uint8_t digit = 0; digit < 16; ++digit) {
        const bool letter = digit >= 10;
        kinds[static_cast<unsigned char>("0123456789abcdef"[digit])] = {
            digit, letter ? LetterCase::lower : LetterCase::none};
        kinds[static_cast<unsigned char>("0123456789ABCDEF"[digit])] = {
            digit, letter ? LetterCase::upper : LetterCase::none};
    }
    return kinds;
}

inline constexpr std::array<HexDigitKind, 256> kHexDigitKinds = MakeHexDigitKinds();

// Whether text, of at least four bytes, starts with "0x" or "0X" and two hexadecimal digits.
inline bool StartsWithTwoHexDigits(const char* text) {
    const auto kind = [&](int k) { return kHexDigitKinds[static_cast<unsigned char>(text[k])]; };
    return text[0] == '0' && (text[1] | 0x20) == 'x' && (kind(2).value | kind(3).value) < 16;
}

// The value of such a literal, and the case of its first letter digit.
struct TwoHexDigits {
    std::uint8_t value = 0;
    LetterCase letters = LetterCase::none;
};

inline TwoHexDigits ReadTwoHexDigits(const char* text) {
    const HexDigitKind high = kHexDigitKinds[static_cast<unsigned char>(text[2])];
    const HexDigitKind low = kHexDigitKinds[static_cast<unsigned char>(text[3])];
    return {static_cast<std::uint8_t>(high.value * 16 + low.value),
            high.letters != LetterCase::none ? high.letters : low.letters};
}

// Writes into notation, which is to be a default one, that of such a literal, whose prefix is "0"
// and x.
inline void WriteTwoHexDigitsNotation(LiteralNotation& notation, char x, LetterCase letters) {
    notation.base = LiteralBase::hexadecimal;
    notation.prefix = {'0', x};
    notation.prefixLength = 2;
    notation.digits = 2;
    notation.letters = letters;
}

} // namespace bitremap
