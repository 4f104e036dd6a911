// SPDX-License-Identifier: MIT
// The grammar of an integer literal, as C23 and C++14 have it without the newer suffixes, and the
// writing of a value in a literal's notation.

#include "c_source/integer_literal.h"

#include <algorithm>

namespace bitremap {

namespace {

// One more than any byte: where a literal's value stops being counted.
constexpr unsigned kTooLarge = 256;

int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

bool IsDigitOf(char c, LiteralBase base) {
    return DigitValue(c) < static_cast<int>(base);
}

// The prefix at the start of text and the base it gives.
void ReadPrefix(std::string_view text, LiteralNotation& notation) {
    const auto take = [&](LiteralBase base, std::size_t length) {
        notation.base = base;
        notation.prefixLength = static_cast<std::uint8_t>(length);
        std::copy_n(text.begin(), length, notation.prefix.begin());
    };
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        take(LiteralBase::hexadecimal, 2);
    else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B'))
        take(LiteralBase::binary, 2);
    // An octal literal needs a digit or a separator after its 0: "0" and "0u" are decimal zero.
    else if (text.size() >= 2 && text[0] == '0' &&
             (IsDigitOf(text[1], LiteralBase::decimal) || text[1] == '\''))
        take(LiteralBase::octal, 1);
    else
        take(LiteralBase::decimal, 0);
}

// Reads the suffix, which is all of rest; false when rest is not a suffix.
bool ReadSuffix(std::string_view rest, LiteralNotation& notation) {
    if (rest.size() > notation.suffix.size())
        return false;
    std::copy(rest.begin(), rest.end(), notation.suffix.begin());
    notation.suffixLength = static_cast<std::uint8_t>(rest.size());
    bool unsignedSeen = false;
    bool longSeen = false;
    while (!rest.empty()) {
        if (!unsignedSeen && (rest[0] == 'u' || rest[0] == 'U')) {
            unsignedSeen = true;
            rest.remove_prefix(1);
        } else if (!longSeen && (rest.starts_with("ll") || rest.starts_with("LL"))) {
            longSeen = true;
            rest.remove_prefix(2);
        } else if (!longSeen && (rest[0] == 'l' || rest[0] == 'L')) {
            longSeen = true;
            rest.remove_prefix(1);
        } else {
            return false;
        }
    }
    return true;
}

char DigitText(unsigned digit, bool upper) {
    constexpr char kLower[] = "0123456789abcdef";
    constexpr char kUpper[] = "0123456789ABCDEF";
    return upper ? kUpper[digit] : kLower[digit];
}

} // namespace

std::optional<IntegerLiteral> ReadIntegerLiteral(std::string_view text) {
    IntegerLiteral literal;
    LiteralNotation& notation = literal.notation;
    ReadPrefix(text, notation);
    std::size_t i = notation.prefixLength;
    // A separator must stand between two digits; an octal literal's 0 counts as one.
    bool digitBefore = notation.base == LiteralBase::octal;
    unsigned value = 0;
    std::size_t separatorsSeen = 0;
    std::array<std::size_t, 64> separatorAfter{};
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            if (!digitBefore || i + 1 >= text.size() || !IsDigitOf(text[i + 1], notation.base))
                return std::nullopt;
            if (separatorsSeen < separatorAfter.size())
                separatorAfter[separatorsSeen] = notation.digits;
            ++separatorsSeen;
            continue;
        }
        if (!IsDigitOf(c, notation.base))
            break;
        digitBefore = true;
        if (DigitValue(c) >= 10 && notation.letters == LetterCase::none)
            notation.letters = c >= 'a' ? LetterCase::lower : LetterCase::upper;
        value = std::min(value * static_cast<unsigned>(notation.base) +
                             static_cast<unsigned>(DigitValue(c)),
                         kTooLarge);
        ++notation.digits;
    }
    // What follows the digits must be a suffix, so that "09", "1.5" and "5x8" are no literals.
    if (notation.digits == 0 || !ReadSuffix(text.substr(i), notation))
        return std::nullopt;
    for (std::size_t k = 0; k < std::min(separatorsSeen, separatorAfter.size()); ++k) {
        const std::size_t right = notation.digits - separatorAfter[k];
        if (right >= 1 && right <= 64)
            notation.separators |= std::uint64_t{1} << (right - 1);
    }
    if (value < kTooLarge)
        literal.value = static_cast<std::uint8_t>(value);
    return literal;
}

void AppendLiteral(std::string& out, const LiteralNotation& notation, std::uint8_t value,
                   LetterCase bareCase) {
    const auto base = static_cast<unsigned>(notation.base);
    std::array<char, 8> reversed{};
    std::size_t needed = 0;
    const LetterCase letters = notation.letters == LetterCase::none ? bareCase : notation.letters;
    for (unsigned rest = value; needed == 0 || rest != 0; rest /= base)
        reversed[needed++] = DigitText(rest % base, letters == LetterCase::upper);
    const std::size_t digits = std::max(needed, notation.digits);
    out.append(notation.Prefix());
    for (std::size_t k = digits; k >= 1; --k) {
        if (k <= 64 && (notation.separators >> (k - 1) & 1) != 0 && k <= notation.digits)
            out += '\'';
        out += k <= needed ? reversed[k - 1] : '0';
    }
    out.append(notation.Suffix());
}

} // namespace bitremap
