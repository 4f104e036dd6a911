// SPDX-License-Identifier: MIT
// The grammar of an integer literal, as C23 and C++14 have it without the newer suffixes, and the
// writing of a value in a literal's notation.

#include "c_source/integer_literal.h"

#include "c_source/internal/hex_literal.h"

#include <algorithm>

namespace bitremap {

namespace {

constexpr std::array<std::uint8_t, 256> MakeDigitValues() {
    std::array<std::uint8_t, 256> values{};
    values.fill(99);
    for (unsigned digit = 0; digit < 16; ++digit) {
        values["0123456789abcdef"[digit]] = static_cast<std::uint8_t>(digit);
        values["0123456789ABCDEF"[digit]] = static_cast<std::uint8_t>(digit);
    }
    return values;
}
constexpr std::array<std::uint8_t, 256> kDigitValues = MakeDigitValues();

// The value of a digit of any base up to 16; 99 for any other character.
int DigitValue(char c) {
    return kDigitValues[static_cast<unsigned char>(c)];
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

int ReadIntegerLiteral(std::string_view text, LiteralNotation& notation) {
    // Member by member, since a whole new notation copied in stalls on its bytes just written.
    notation.base = LiteralBase::decimal;
    notation.prefix = {};
    notation.prefixLength = 0;
    notation.digits = 0;
    notation.separators = 0;
    notation.letters = LetterCase::none;
    notation.suffix = {};
    notation.suffixLength = 0;
    if (text.size() == 4 && StartsWithTwoHexDigits(text.data())) {
        const TwoHexDigits read = ReadTwoHexDigits(text.data());
        WriteTwoHexDigitsNotation(notation, text[1], read.letters);
        return read.value;
    }
    ReadPrefix(text, notation);
    std::size_t i = notation.prefixLength;
    // A separator must stand between two digits; an octal literal's 0 counts as one.
    bool digitBefore = notation.base == LiteralBase::octal;
    int value = 0;
    // Bit d is set for a separator with d digits before it; the notation counts them from the
    // right, which is known only at the end.
    std::uint64_t separatorsAfter = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            if (!digitBefore || i + 1 >= text.size() || !IsDigitOf(text[i + 1], notation.base))
                return kNotALiteral;
            if (notation.digits < 64)
                separatorsAfter |= std::uint64_t{1} << notation.digits;
            continue;
        }
        const int digit = DigitValue(c);
        if (digit >= static_cast<int>(notation.base))
            break;
        digitBefore = true;
        if (digit >= 10 && notation.letters == LetterCase::none)
            notation.letters = c >= 'a' ? LetterCase::lower : LetterCase::upper;
        value = std::min(value * static_cast<int>(notation.base) + digit, kAboveByte);
        ++notation.digits;
    }
    // What follows the digits must be a suffix, so that "09", "1.5" and "5x8" are no literals.
    if (notation.digits == 0 || !ReadSuffix(text.substr(i), notation))
        return kNotALiteral;
    for (std::size_t before = 0; separatorsAfter != 0; ++before, separatorsAfter >>= 1) {
        const std::size_t right = notation.digits - before;
        if ((separatorsAfter & 1) != 0 && right <= 64)
            notation.separators |= std::uint64_t{1} << (right - 1);
    }
    return value;
}

void AppendLiteral(std::string& out, const LiteralNotation& notation, std::uint8_t value,
                   LetterCase bareCase) {
    const auto base = static_cast<unsigned>(notation.base);
    std::array<char, 8> reversed{};
    std::size_t needed = 0;
    const LetterCase letters = notation.letters == LetterCase::none ? bareCase : notation.letters;
    for (unsigned rest = value; needed == 0 || rest != 0; rest /= base)
        reversed[needed++] = DigitText(rest % base, letters == LetterCase::upper);
    // A decimal literal with a leading zero would be an octal one, so that decimal digits are
    // never padded.
    const std::size_t digits = notation.base == LiteralBase::decimal
                                   ? needed
                                   : std::max<std::size_t>(needed, notation.digits);
    out.append(notation.Prefix());
    // A separator stands between two digits; an octal literal's 0 is one.
    const bool digitBefore = notation.base == LiteralBase::octal;
    for (std::size_t k = digits; k >= 1; --k) {
        if (k <= 64 && (notation.separators >> (k - 1) & 1) != 0 && k <= notation.digits &&
            (k < digits || digitBefore))
            out += '\'';
        out += k <= needed ? reversed[k - 1] : '0';
    }
    out.append(notation.Suffix());
}

} // namespace bitremap
