// SPDX-License-Identifier: MIT
#pragma once

// How a C or C++ integer literal is written, read from its text, and another value written the
// same way: the rule that lets a converted value replace a literal without changing its style.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bitremap {

enum class LiteralBase : std::uint8_t { binary = 2, octal = 8, decimal = 10, hexadecimal = 16 };

// The case of a literal's letter digits A to F; none where it has no letter digit.
enum class LetterCase : std::uint8_t { none, lower, upper };

struct LiteralNotation {
    LiteralBase base = LiteralBase::decimal;
    // "0x", "0X", "0b", "0B", "0" for octal, or nothing for decimal.
    std::array<char, 2> prefix{};
    std::uint8_t prefixLength = 0;
    // The digits after the prefix, separators not counted. An octal literal's leading 0 is its
    // prefix, so that "017" has two digits; "0" alone is decimal.
    std::uint32_t digits = 0;
    // Bit k - 1 is set where a digit separator ' has k digits to its right (k = 1 to 64).
    std::uint64_t separators = 0;
    LetterCase letters = LetterCase::none;
    // "u", "UL", "llu" and the like, as written.
    std::array<char, 3> suffix{};
    std::uint8_t suffixLength = 0;

    std::string_view Prefix() const { return {prefix.data(), prefixLength}; }
    std::string_view Suffix() const { return {suffix.data(), suffixLength}; }

    friend bool operator==(const LiteralNotation&, const LiteralNotation&) = default;
};

// What ReadIntegerLiteral gives for a literal above 255, and for a text that is no literal. An
// int rather than an optional, whose bytes GCC writes one by one and reads back whole, which
// stalls the reading of every literal.
inline constexpr int kAboveByte = 256;
inline constexpr int kNotALiteral = -1;

// Reads text, a pp-number without line splices, as an integer literal: a decimal, octal (0…),
// hexadecimal (0x…) or binary (0b…) constant, with digit separators ' between digits and a suffix
// of u or U and l, L, ll or LL in either order. Returns its value, or kAboveByte for any value
// above 255, with its notation in notation; kNotALiteral when text is no such literal (a floating
// constant, "5x8", "09", "0x"), notation then being of no use. Throws nothing.
int ReadIntegerLiteral(std::string_view text, LiteralNotation& notation);

// Appends value written in notation: the same base, prefix, suffix and separators, the digits
// zero-padded to the notation's count (more where the value needs more; decimal digits, which a
// leading zero would make octal, as many as the value needs), letter digits in the
// notation's case, or in bareCase where the notation has no letter digit to tell. Throws nothing
// but std::bad_alloc.
void AppendLiteral(std::string& out, const LiteralNotation& notation, std::uint8_t value,
                   LetterCase bareCase);

} // namespace bitremap
