#include "conversion/conversion.h"
#include "conversion/reading.h"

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

// The characters that the scanner takes into a value: hexadecimal digits and also G and H, which
// make the value's reading fail later. kNotADigit for every other byte.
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

// Calls visit(i) for the position of every "x" and "X", in order.
template <class Visit>
void ForEachX(std::string_view text, Visit&& visit) {
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i lowerX = _mm_set1_epi8('x');
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        auto hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(block, caseBit), lowerX)));
        while (hits != 0) {
            visit(i + static_cast<std::size_t>(__builtin_ctz(hits)));
            hits &= hits - 1;
        }
    }
#endif
    for (; i < size; ++i) {
        if ((data[i] | 0x20) == 'x')
            visit(i);
    }
}

// The scanner's digit text as numbers, kept up to date digit by digit, so that a token that keeps
// growing is never read again from its start.
class TokenValue {
public:
    void Collect(FollowingDigits digits) {
        if (digits.first != '\0')
            Restart(DigitClass(digits.first));
        if (digits.second != '\0')
            Append(DigitClass(digits.second));
    }

    // Whether "$" followed by the token reads as an integer.
    bool IsValid() const { return !empty_ && !badDigit_ && significant_ <= kMostSignificant; }
    std::uint8_t LowByte() const { return low_; }

private:
    static constexpr std::uint8_t kMostSignificant = 8;

    void Restart(std::uint8_t digit) {
        empty_ = true;
        badDigit_ = false;
        significant_ = 0;
        low_ = 0;
        Append(digit);
    }

    void Append(std::uint8_t digit) {
        empty_ = false;
        if (digit == kBadDigit) {
            badDigit_ = true;
            return;
        }
        low_ = static_cast<std::uint8_t>(low_ << 4 | digit);
        if ((significant_ != 0 || digit != 0) && significant_ <= kMostSignificant)
            ++significant_;
    }

    bool empty_ = true;
    bool badDigit_ = false;
    std::uint8_t significant_ = 0;
    std::uint8_t low_ = 0;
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
        throw InvalidIntegerError("$" + std::string(digits));
    }

    static constexpr std::size_t kLongestItem = 8;

private:
    struct Outcome {
        char text[kLongestItem] = {};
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

// An output buffer written through a raw pointer, with room for one more item at every step.
class ItemBuffer {
public:
    explicit ItemBuffer(std::size_t expected)
        : text_(expected + CompiledTable::kLongestItem, '\0') {}

    char* Room() {
        if (text_.size() - used_ < CompiledTable::kLongestItem)
            text_.resize(text_.size() * 2);
        return text_.data() + used_;
    }
    void Advance(char* end) { used_ = static_cast<std::size_t>(end - text_.data()); }

    std::string Take() && {
        text_.resize(used_);
        return std::move(text_);
    }

private:
    std::string text_;
    std::size_t used_ = 0;
};

} // namespace

std::string RemapByte(std::string_view digits, const MappingTable& table) {
    const std::string valueText = "$" + std::string(digits);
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
    const std::size_t firstX = input.find_first_of("xX");
    if (firstX == std::string_view::npos)
        return {};

    const CompiledTable compiled(table);
    TokenValue token;
    // Typical input ("0xNN, ") is about as long as its output.
    ItemBuffer output(input.size());
    ForEachX(input.substr(firstX), [&](std::size_t offset) {
        const std::size_t x = firstX + offset;
        token.Collect(DigitsAfter(input, x));
        if (!token.IsValid())
            compiled.ThrowForBadValue(TokenTextAt(input, x));
        output.Advance(compiled.Write(output.Room(), token.LowByte()));
    });
    return std::move(output).Take();
}

} // namespace bitremap
