// SPDX-License-Identifier: MIT
// The reading of the integers of the table's entries and of the values: ReadInteger and its
// form without exceptions.

#include "conversion/internal/integer_reading.h"

#include "conversion/conversion.h"
#include "conversion/internal/hex_digits.h"
#include "conversion/joined_text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bitremap {

namespace {

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexPrefix(char c) {
    return c == '$' || c == 'x' || c == 'X';
}

// Moves past "$", "x", "X", "0x" or "0X" and says whether one was there.
bool SkipHexPrefix(std::string_view text, std::size_t& i) {
    if (i < text.size() && IsHexPrefix(text[i])) {
        ++i;
        return true;
    }
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
        return true;
    }
    return false;
}

// The 32 bits of up to eight significant hexadecimal digits; empty when anything else is there.
std::optional<std::uint32_t> ReadHexBits(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::optional<std::uint32_t> bits = 0;
    for (const char c : digits) {
        const auto digit = HexDigitValue(c);
        bits = digit ? AppendHexDigit(*bits, *digit) : std::nullopt;
        if (!bits)
            return std::nullopt;
    }
    return bits;
}

// The magnitude of a decimal number, as long as it can still be a 32-bit one.
std::optional<std::uint32_t> ReadDecimalMagnitude(std::string_view digits) {
    constexpr std::uint32_t kLargest = 2147483648u;
    if (digits.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const char c : digits) {
        if (!IsDecimalDigit(c))
            return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > kLargest)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(magnitude);
}

std::string InvalidIntegerMessage(std::string_view text) {
    return JoinedText({"'", text, "' is not a valid integer value"});
}

} // namespace

InvalidIntegerError::InvalidIntegerError(std::string_view text)
    : Error(InvalidIntegerMessage(text)) {}

std::optional<std::int32_t> TryReadInteger(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return std::nullopt;
    const bool negative = text[i] == '-';
    if (negative || text[i] == '+')
        ++i;

    if (SkipHexPrefix(text, i)) {
        const auto bits = ReadHexBits(text.substr(i));
        if (!bits)
            return std::nullopt;
        // The bits are a two's-complement number; a minus sign negates it modulo 2^32.
        return static_cast<std::int32_t>(negative ? 0u - *bits : *bits);
    }

    const auto magnitude = ReadDecimalMagnitude(text.substr(i));
    if (!magnitude || (!negative && *magnitude > 2147483647u))
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? 0u - *magnitude : *magnitude);
}

std::int32_t ReadInteger(std::string_view text) {
    const auto value = TryReadInteger(text);
    if (!value)
        throw InvalidIntegerError(text);
    return *value;
}

} // namespace bitremap
