// SPDX-License-Identifier: MIT
#include "conversion/conversion.h"
#include "conversion/reading.h"

#include <bit>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bitremap {

namespace {

std::string FormatByte(std::uint8_t value) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "0x";
    if (value >= 0x10)
        text += kHex[value >> 4];
    text += kHex[value & 0x0F];
    return text;
}

// The text that a value's digits are read as. Built by appending, since GCC 12 warns wrongly
// (-Wrestrict) about "$" + std::string(digits) in optimised builds.
std::string ValueText(std::string_view digits) {
    std::string text = "$";
    text += digits;
    return text;
}

// The characters that the scanner takes into a value: hexadecimal digits and also G and H, which
// make the value's reading fail later. kNotADigit for every other byte. Both markers lie above
// the digits' values 0 to 15, so that one test of two classes ORed finds two hexadecimal digits.
constexpr std::uint8_t kNotADigit = 0xFF;
constexpr std::uint8_t kBadDigit = 0x10;

constexpr std::array<std::uint8_t, 256> MakeDigitClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (auto& c : classes)
        c = kNotADigit;
    for (int i = 0; i < 10; ++i)
        classes['0' + i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 6; ++i) {
        classes['A' + i] = static_cast<std::uint8_t>(10 + i);
        classes['a' + i] = static_cast<std::uint8_t>(10 + i);
    }
    for (const char c : {'G', 'H', 'g', 'h'})
        classes[static_cast<unsigned char>(c)] = kBadDigit;
    return classes;
}

constexpr auto kDigitClass = MakeDigitClasses();

std::uint8_t DigitClass(char c) {
    return kDigitClass[static_cast<unsigned char>(c)];
}

bool IsContinuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return c >= low && c <= high;
}

// The length in bytes of the character that starts at i: a valid UTF-8 sequence is one character,
// and so is every byte that does not begin one.
std::size_t CharacterLength(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) -> unsigned char {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
    };
    const unsigned char lead = at(0);
    if (lead < 0xC2 || lead > 0xF4)
        return 1;
    if (lead <= 0xDF)
        return IsContinuation(at(1)) ? 2 : 1;
    if (lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return IsContinuation(at(1), low, high) && IsContinuation(at(2)) ? 3 : 1;
    }
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return IsContinuation(at(1), low, high) && IsContinuation(at(2)) && IsContinuation(at(3)) ? 4
                                                                                              : 1;
}

// The two characters after the "x" at position x, each kept only when it is a digit character
// ('\0' otherwise).
struct FollowingDigits {
    char first = '\0';
    char second = '\0';
};

FollowingDigits DigitsAfter(std::string_view input, std::size_t x) {
    FollowingDigits digits;
    const std::size_t next = x + 1;
    if (next >= input.size())
        return digits;
    if (DigitClass(input[next]) != kNotADigit)
        digits.first = input[next];
    const std::size_t afterNext = next + CharacterLength(input, next);
    if (afterNext < input.size() && DigitClass(input[afterNext]) != kNotADigit)
        digits.second = input[afterNext];
    return digits;
}

// The digit text that the scanner has collected: a digit after an "x" replaces it, the one after
// that is appended to it.
void CollectDigits(std::string& token, FollowingDigits digits) {
    if (digits.first != '\0')
        token.assign(1, digits.first);
    if (digits.second != '\0')
        token += digits.second;
}

bool IsX(char c) {
    // Setting bit 5 turns "X" into "x" and no other byte into "x".
    return (c | 0x20) == 'x';
}

// The scan looks at the line in blocks of this many bytes, one bit of a mask for each.
constexpr std::size_t kBlock = 64;

// Bit k is set when data[k] is an "x" or "X", for k below length (at most kBlock).
std::uint64_t ScalarXMask(const char* data, std::size_t length) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < length; ++k)
        mask |= std::uint64_t{IsX(data[k])} << k;
    return mask;
}

// The mask of a whole block, sixteen bytes at a time where SSE2 is there.
std::uint64_t XMaskOfBlock(const char* data) {
#if defined(__SSE2__)
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i lowerX = _mm_set1_epi8('x');
    std::uint64_t mask = 0;
    for (std::size_t part = 0; part < kBlock; part += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + part));
        const __m128i hits = _mm_cmpeq_epi8(_mm_or_si128(bytes, caseBit), lowerX);
        mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits))} << part;
    }
    return mask;
#else
    return ScalarXMask(data, kBlock);
#endif
}

// Calls take(offset, mask) for the blocks of the text in order, the last one possibly shorter;
// bit k of mask is set when the byte at offset + k is an "x" or "X".
template <class Take>
void ForEachXMask(std::string_view text, Take&& take) {
    std::size_t offset = 0;
    for (; offset + kBlock <= text.size(); offset += kBlock)
        take(offset, XMaskOfBlock(text.data() + offset));
    take(offset, ScalarXMask(text.data() + offset, text.size() - offset));
}

// Calls visit(i) for the position of every "x" and "X", in order.
template <class Visit>
void ForEachX(std::string_view text, Visit&& visit) {
    ForEachXMask(text, [&](std::size_t offset, std::uint64_t hits) {
        for (; hits != 0; hits &= hits - 1)
            visit(offset + static_cast<std::size_t>(std::countr_zero(hits)));
    });
}

std::size_t CountX(std::string_view text) {
    std::size_t count = 0;
    ForEachXMask(text, [&](std::size_t, std::uint64_t hits) {
        count += static_cast<std::size_t>(std::popcount(hits));
    });
    return count;
}

// The scanner's digit text as the bits that reading it after "$" gives, kept up to date digit by
// digit, so that a token that keeps growing is never read again from its start.
class TokenValue {
public:
    // Takes in the characters after the "x" at position x of the input.
    void CollectAfter(std::string_view input, std::size_t x) {
        // Most values are written "xNN"; the token is then these two digits, whatever it held. A
        // digit is one byte, so the character after it is the next byte.
        if (x + 2 < input.size()) {
            const std::uint8_t high = DigitClass(input[x + 1]);
            const std::uint8_t low = DigitClass(input[x + 2]);
            if ((high | low) < 0x10) {
                state_ = static_cast<std::uint64_t>(high << 4 | low);
                return;
            }
        }
        const FollowingDigits digits = DigitsAfter(input, x);
        if (digits.first != '\0') {
            state_ = kEmpty;
            Append(DigitClass(digits.first));
        }
        if (digits.second != '\0')
            Append(DigitClass(digits.second));
    }

    // Whether "$" followed by the token reads as an integer.
    bool IsValid() const { return state_ <= kLargestBits; }
    std::uint8_t LowByte() const { return static_cast<std::uint8_t>(state_); }

private:
    // The state is the token's bits while it reads as an integer, and one of the marks above 32
    // bits otherwise: a single number keeps the step for "xNN" a single store.
    static constexpr std::uint64_t kLargestBits = 0xFFFFFFFF;
    static constexpr std::uint64_t kEmpty = kLargestBits + 1;
    static constexpr std::uint64_t kUnreadable = kLargestBits + 2;

    // As the integer reading takes in a digit: a G or H, or a ninth significant digit, makes the
    // whole token unreadable.
    void Append(std::uint8_t digit) {
        if (state_ == kUnreadable)
            return;
        const std::uint64_t bits = state_ == kEmpty ? 0 : state_;
        state_ = digit == kBadDigit || bits > 0x0FFFFFFF ? kUnreadable : bits << 4 | digit;
    }

    std::uint64_t state_ = kEmpty;
};

// The table worked out once for a whole line: for every low byte of a value, either its output
// item or the entry whose reading fails first. This gives the same results and the same first
// error as reading the entries anew for every value, since nothing changes them during a line.
class CompiledTable {
public:
    explicit CompiledTable(const MappingTable& table) : table_(table) {
        std::array<std::optional<std::uint8_t>, 16> masks;
        for (std::size_t entry = 0; entry < masks.size(); ++entry)
            if (const auto position = TryReadInteger(EntryText(entry)))
                masks[entry] = MaskOfPosition(*position);
        for (unsigned value = 0; value < outcomes_.size(); ++value)
            outcomes_[value] = Remap(static_cast<std::uint8_t>(value), masks);
        sourceOfRowAFails_ = !masks[0];
    }

    // Appends the item of a value with this low byte, or throws the first failing entry's error.
    char* Write(char* out, std::uint8_t lowByte) const {
        const Outcome& outcome = outcomes_[lowByte];
        if (outcome.length == 0)
            throw InvalidIntegerError(EntryText(outcome.failingEntry));
        std::memcpy(out, outcome.text, sizeof outcome.text);
        return out + outcome.length;
    }

    // The error of a value that does not read: row a's source is read before the value.
    [[noreturn]] void ThrowForBadValue(std::string_view digits) const {
        if (sourceOfRowAFails_)
            throw InvalidIntegerError(EntryText(0));
        throw InvalidIntegerError(ValueText(digits));
    }

    // An item is at most "0xFF, "; Write copies a fixed kCopied bytes, which is faster than
    // copying exactly the item's length, so the output needs that much room after the last item.
    static constexpr std::size_t kLongestItem = 6;
    static constexpr std::size_t kCopied = 8;

private:
    struct Outcome {
        char text[kCopied] = {};
        std::uint8_t length = 0; // 0: the entry failingEntry does not read
        std::uint8_t failingEntry = 0;
    };

    // Entries 0 to 7 are the sources of rows a to h, 8 to 15 their destinations.
    const std::string& EntryText(std::size_t entry) const {
        const MappingRow& row = table_.rows[entry % 8];
        return entry < 8 ? row.source : row.destination;
    }

    static Outcome Remap(std::uint8_t value,
                         const std::array<std::optional<std::uint8_t>, 16>& masks) {
        Outcome outcome;
        std::uint8_t result = 0;
        for (std::uint8_t row = 0; row < 8; ++row) {
            const auto source = masks[row];
            const auto destination = masks[row + 8];
            if (!source) {
                outcome.failingEntry = row;
                return outcome;
            }
            if ((value & *source) != *source)
                continue;
            if (!destination) {
                outcome.failingEntry = static_cast<std::uint8_t>(row + 8);
                return outcome;
            }
            result |= *destination;
        }
        const std::string item = FormatByte(result) + ", ";
        std::memcpy(outcome.text, item.data(), item.size());
        outcome.length = static_cast<std::uint8_t>(item.size());
        return outcome;
    }

    const MappingTable& table_;
    std::array<Outcome, 256> outcomes_;
    bool sourceOfRowAFails_ = false;
};

// The scanner's digit text at the "x" at position x, collected from the start of the line. Used
// only to word an error, so the fast path keeps no text.
std::string TokenTextAt(std::string_view input, std::size_t x) {
    std::string token;
    ForEachX(input.substr(0, x + 1),
             [&](std::size_t i) { CollectDigits(token, DigitsAfter(input, i)); });
    return token;
}

} // namespace

std::string RemapByte(std::string_view digits, const MappingTable& table) {
    const std::string valueText = ValueText(digits);
    std::uint8_t result = 0;
    for (const MappingRow& row : table.rows) {
        const std::uint8_t source = PositionMask(row.source);
        const auto value = static_cast<std::uint32_t>(ReadInteger(valueText));
        if ((value & source) == source)
            result |= PositionMask(row.destination);
    }
    return FormatByte(result);
}

std::string ConvertText(std::string_view input, const MappingTable& table) {
    // An input without any "x" reads no entry at all, so a broken table gives no error then.
    const std::size_t items = CountX(input);
    if (items == 0)
        return {};

    const CompiledTable compiled(table);
    // Counting first allows one allocation of the right size and no check for room per item.
    std::string output(items * CompiledTable::kLongestItem + CompiledTable::kCopied -
                           CompiledTable::kLongestItem,
                       '\0');
    char* out = output.data();
    TokenValue token;
    ForEachX(input, [&](std::size_t x) {
        token.CollectAfter(input, x);
        if (!token.IsValid())
            compiled.ThrowForBadValue(TokenTextAt(input, x));
        out = compiled.Write(out, token.LowByte());
    });
    output.resize(static_cast<std::size_t>(out - output.data()));
    return output;
}

} // namespace bitremap
