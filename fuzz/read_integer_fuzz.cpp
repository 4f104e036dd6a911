// SPDX-License-Identifier: MIT
// ReadInteger on arbitrary bytes: it never crashes, it agrees with a plain restatement of the
// reading rules, a value it reads comes back from its decimal text, and a text it rejects is
// named in the message exactly as it was passed in.

#include "check.h"
#include "conversion/conversion.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bitremap::fuzz {
namespace {

bool IsDecimal(char c) {
    return c >= '0' && c <= '9';
}

bool IsHex(char c) {
    return IsDecimal(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::uint32_t HexValue(char c) {
    if (IsDecimal(c))
        return static_cast<std::uint32_t>(c - '0');
    return static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
}

bool AllOf(std::string_view text, bool (*is)(char)) {
    for (const char c : text)
        if (!is(c))
            return false;
    return true;
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

// Removes a "$", "x", "X", "0x" or "0X" from the front and says whether there was one.
bool TakeHexPrefix(std::string_view& text) {
    if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) {
        text.remove_prefix(1);
        return true;
    }
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        return true;
    }
    return false;
}

// At most eight significant digits, taken as 32 two's-complement bits; a minus negates them
// modulo 2^32.
std::optional<std::int32_t> ReadHex(std::string_view digits, bool negative) {
    if (digits.empty() || !AllOf(digits, IsHex) || WithoutLeadingZeros(digits).size() > 8)
        return std::nullopt;
    std::uint32_t bits = 0;
    for (const char c : digits)
        bits = bits * 16 + HexValue(c);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

std::optional<std::int32_t> ReadDecimal(std::string_view digits, bool negative) {
    const std::string_view significant = WithoutLeadingZeros(digits);
    if (digits.empty() || !AllOf(digits, IsDecimal) || significant.size() > 10)
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : significant)
        value = value * 10 + (c - '0');
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The reading rules one by one: spaces, one sign, a hexadecimal prefix or none, then digits up
// to the end of the text.
std::optional<std::int32_t> ReferenceRead(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    std::string_view rest =
        start == std::string_view::npos ? std::string_view{} : text.substr(start);
    const bool negative = !rest.empty() && rest[0] == '-';
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '+'))
        rest.remove_prefix(1);
    if (TakeHexPrefix(rest))
        return ReadHex(rest, negative);
    return ReadDecimal(rest, negative);
}

std::optional<std::int32_t> Read(std::string_view text, std::string& message) {
    try {
        return ReadInteger(text);
    } catch (const InvalidIntegerError& error) {
        message = error.what();
        return std::nullopt;
    }
}

void Check(std::string_view text) {
    std::string message;
    const std::optional<std::int32_t> value = Read(text, message);
    Require(value == ReferenceRead(text), "ReadInteger agrees with the reading rules");
    if (value) {
        Require(ReadInteger(std::to_string(*value)) == *value, "a value re-reads from its decimal");
        return;
    }
    // what() is a C string and ends at the first NUL of the text, so only that much can be
    // compared.
    const std::string expected = "'" + std::string(text) + "' is not a valid integer value";
    Require(message == expected.substr(0, expected.find('\0')),
            "the message names the text exactly");
}

} // namespace
} // namespace bitremap::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bitremap::fuzz::Check({reinterpret_cast<const char*>(data), size});
    return 0;
}
