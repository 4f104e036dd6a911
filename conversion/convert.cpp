// SPDX-License-Identifier: MIT
#include "conversion/conversion.h"
#include "conversion/line.h"
#include "conversion/reading.h"
#include "conversion/text_rules.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace bitremap {

namespace {

// The sixteen entries of a table by number, as MappingTable::entry counts them: 0 to 7 are the
// sources of rows a to h, 8 to 15 their destinations.
constexpr std::size_t kEntries = 16;
constexpr std::size_t kRows = 8;

constexpr std::size_t SourceEntry(std::size_t row) {
    return row;
}

constexpr std::size_t DestinationEntry(std::size_t row) {
    return row + kRows;
}

// The remapping of one value, row a to h: when the value has every bit of the row's source mask,
// the row's destination mask is ORed into the result. mask(entry) gives an entry's mask or
// throws when the entry does not read; a destination is asked for only when its test holds.
// Only the low eight bits of the value take part, since no mask has a higher bit.
template <class Mask>
std::uint8_t RemapValue(std::uint32_t value, Mask&& mask) {
    std::uint8_t result = 0;
    for (std::size_t row = 0; row < kRows; ++row) {
        const std::uint8_t source = mask(SourceEntry(row));
        if ((value & source) == source)
            result |= mask(DestinationEntry(row));
    }
    return result;
}

// The text that a value's digits are read as. Built by appending, since GCC 12 warns wrongly
// (-Wrestrict) about "$" + std::string(digits) in optimised builds.
std::string ValueText(std::string_view digits) {
    std::string text = "$";
    text += digits;
    return text;
}

// The table as the conversion of one line reads it. Each entry is read once, which gives the
// same results and the same first error as reading it anew for every value, since nothing
// changes the entries during a line; and reading them throws nothing, so that a line without
// any "x" fails on no entry.
class LineTable {
public:
    explicit LineTable(const MappingTable& table) : table_(table) {
        for (std::size_t entry = 0; entry < kEntries; ++entry)
            if (const auto position = TryReadInteger(table.entry(entry)))
                masks_[entry] = MaskOfPosition(*position);
        allRead_ = std::all_of(masks_.begin(), masks_.end(),
                               [](const auto& mask) { return mask.has_value(); });
        if (!allRead_)
            return;
        const auto mask = [&](std::size_t entry) { return *masks_[entry]; };
        for (std::uint8_t nibble = 0; nibble < 16; ++nibble) {
            nibbles_.low[nibble] = RemapValue(nibble, mask);
            nibbles_.high[nibble] = RemapValue(nibble << 4u, mask);
        }
    }

    // The nibble tables, or null when an entry does not read.
    const NibbleTables* Nibbles() const { return allRead_ ? &nibbles_ : nullptr; }

    // The result for a value with this low byte. Throws the error of the first entry that the
    // remapping reads and that does not read.
    std::uint8_t Remap(std::uint8_t value) const {
        if (allRead_)
            return nibbles_.Remap(value);
        return RemapValue(value, [&](std::size_t entry) {
            if (!masks_[entry])
                throw InvalidIntegerError(table_.entry(entry));
            return *masks_[entry];
        });
    }

    // The error of a value whose digits do not read: row a's source is read before the value.
    [[noreturn]] void ThrowForUnreadableValue(std::string_view digits) const {
        if (!masks_[SourceEntry(0)])
            throw InvalidIntegerError(table_.entry(SourceEntry(0)));
        throw InvalidIntegerError(ValueText(digits));
    }

private:
    const MappingTable& table_;
    std::array<std::optional<std::uint8_t>, kEntries> masks_;
    bool allRead_ = false;
    NibbleTables nibbles_;
};

// The characters that the scanner takes into a value: hexadecimal digits and also G and H, which
// make the value's reading fail later. kNotADigit for every other byte. Both markers lie above
// the digits' values 0 to 15, so that one test of two classes ORed finds two hexadecimal digits.
constexpr std::uint8_t kNotADigit = 0xFF;
constexpr std::uint8_t kBadDigit = 0x10;

constexpr std::array<std::uint8_t, 256> MakeDigitClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned byte = 0; byte < classes.size(); ++byte) {
        const char c = static_cast<char>(byte);
        const bool isG = c == 'G' || c == 'H' || c == 'g' || c == 'h';
        classes[byte] = HexDigitValue(c).value_or(isG ? kBadDigit : kNotADigit);
    }
    return classes;
}

constexpr auto kDigitClass = MakeDigitClasses();

std::uint8_t DigitClass(char c) {
    return kDigitClass[static_cast<unsigned char>(c)];
}

bool IsX(char c) {
    // Setting bit 5 turns "X" into "x" and no other byte into "x".
    return (c | 0x20) == 'x';
}

// The length in bytes of the character that starts at i, before the end of text: a valid UTF-8
// sequence is one character, and so is every byte that does not begin one.
[[gnu::always_inline]] inline std::size_t CharacterLength(std::string_view text, std::size_t i) {
    const std::string_view rest(text.data() + i, std::min<std::size_t>(text.size() - i, 4));
    return std::max<std::size_t>(1, Utf8SequenceLength(rest));
}

// The two characters after the "x" at position x, each kept only when it is a digit character
// ('\0' otherwise).
struct FollowingDigits {
    char first = '\0';
    char second = '\0';
};

[[gnu::always_inline]] inline FollowingDigits DigitsAfter(std::string_view input, std::size_t x) {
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

// The scanner's digit text as the bits that reading it after "$" gives, kept up to date digit by
// digit, so that a token that keeps growing is never read again from its start.
class TokenValue {
public:
    // Takes in the characters after the "x" at position x of the input, and returns the first
    // position after x that can hold the next "x".
    std::size_t CollectAfter(std::string_view input, std::size_t x) {
        // Most values are written "xNN"; the token is then these two digits, whatever it held. A
        // digit is one byte, so the character after it is the next byte, and no digit is an "x".
        if (x + 2 < input.size()) {
            const std::uint8_t high = DigitClass(input[x + 1]);
            const std::uint8_t low = DigitClass(input[x + 2]);
            if ((high | low) < 0x10) {
                state_ = static_cast<std::uint64_t>(high << 4 | low);
                return x + 3;
            }
        }
        const FollowingDigits digits = DigitsAfter(input, x);
        if (digits.first != '\0') {
            state_ = kEmpty;
            Append(DigitClass(digits.first));
        }
        if (digits.second != '\0')
            Append(DigitClass(digits.second));
        return x + 1;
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

    // As the integer reading takes in a digit: a G or H, or one digit too many, makes the whole
    // token unreadable.
    void Append(std::uint8_t digit) {
        if (state_ == kUnreadable)
            return;
        const auto bits = static_cast<std::uint32_t>(state_ == kEmpty ? 0 : state_);
        const auto appended = digit == kBadDigit ? std::nullopt : AppendHexDigit(bits, digit);
        state_ = appended ? *appended : kUnreadable;
    }

    std::uint64_t state_ = kEmpty;
};

// The scanner's digit text at the "x" at position x, collected from the start of the line. Used
// only to word an error, so the scan itself keeps no text.
std::string TokenTextAt(std::string_view input, std::size_t x) {
    std::string token;
    for (std::size_t i = 0; i <= x; ++i)
        if (IsX(input[i]))
            CollectDigits(token, DigitsAfter(input, i));
    return token;
}

// The conversion of a line as its rules say, for any line and any table: every "x" or "X" takes
// the character after it as a new token when it is in the digit set, appends the one after that
// when it is, and converts the token.
class PlainScan {
public:
    PlainScan(std::string_view input, const LineTable& table, ItemWriter& out)
        : input_(input), table_(table), out_(out) {}

    // Converts every "x" at a position from from to to - 1.
    void Convert(std::size_t from, std::size_t to) {
        if (const NibbleTables* nibbles = table_.Nibbles()) {
            const NibbleTables local = *nibbles;
            Convert(from, to, [&](std::uint8_t value) { return local.Remap(value); });
        } else {
            Convert(from, to, [&](std::uint8_t value) { return table_.Remap(value); });
        }
    }

    // The scan makes room for its items a piece of the input at a time. Every byte of a piece
    // may be an "x" of its own, so room for as many items as it has bytes is all that the piece
    // can ask for.
    static constexpr std::size_t kPiece = 4096;

    // Goes on after a kernel, whose last "x" was at position x: that "x" took two hexadecimal
    // digits, whatever the token held before.
    void ContinueAfter(std::size_t x) { token_.CollectAfter(input_, x); }

private:
    // The loop itself, with the token and the place in the output in local variables, which the
    // stores of the items cannot change. remap(value) gives a value's result.
    template <class Remap>
    void Convert(std::size_t from, std::size_t to, Remap&& remap) {
        const std::string_view input = input_;
        TokenValue token = token_;
        OutputCursor cursor = out_.Cursor();
        for (std::size_t i = from; i < to;) {
            const std::size_t end = std::min(to, i + kPiece);
            cursor = out_.Room(cursor, RoomForItems(end - i));
            while (i < end) {
                if (!IsX(input[i])) {
                    ++i;
                    continue;
                }
                const std::size_t x = i;
                i = token.CollectAfter(input, x);
                if (!token.IsValid())
                    table_.ThrowForUnreadableValue(TokenTextAt(input, x));
                cursor.next = WriteItem(cursor.next, remap(token.LowByte()));
            }
        }
        token_ = token;
        out_.Commit(cursor);
    }

    std::string_view input_;
    const LineTable& table_;
    ItemWriter& out_;
    TokenValue token_;
};

Kernel FastestKernel() {
    static const Kernel kernel = Avx2Kernel() ? Avx2Kernel() : Sse2Kernel();
    return kernel;
}

} // namespace

OutputCursor ItemWriter::Grow(OutputCursor cursor, std::size_t room) {
    // The zero fill of a piece this large stays in the cache until the items overwrite it.
    constexpr std::size_t kPiece = 16 * 1024;
    const auto used = static_cast<std::size_t>(cursor.next - text_.data());
    if (text_.capacity() < expected_)
        text_.reserve(expected_);
    // Up to the reserved end where that is room enough. Beyond it the string moves, and the
    // piece is no larger than what it holds already, so that a short line, whose room is asked
    // for all of its items at once, fills no more than it needs.
    const std::size_t reserved = text_.capacity() - used;
    const std::size_t piece = std::min(kPiece, reserved >= room ? reserved : text_.capacity());
    text_.resize(used + std::max(room, piece));
    return {text_.data() + used, text_.data() + text_.size()};
}

std::string ItemWriter::Finish() && {
    text_.resize(static_cast<std::size_t>(cursor_.next - text_.data()));
    return std::move(text_);
}

std::string ConvertTextWith(std::string_view input, const MappingTable& table, Kernel kernel) {
    const LineTable lineTable(table);
    // A line of "0xNN, " items gives an output as long as itself. The room that the plain scan
    // asks for its last piece comes on top, so that the output need not move to make it.
    ItemWriter out(input.size() + RoomForItems(std::min(input.size(), PlainScan::kPiece)));
    PlainScan plain(input, lineTable, out);
    std::size_t from = 0;
    if (kernel != nullptr && lineTable.Nibbles() != nullptr) {
        // Each time the kernel takes no block at all, the plain scan goes on twice as far
        // before the kernel tries again, so that a line the kernel does not take costs little
        // more than the plain scan alone.
        constexpr std::size_t kLongestStretch = 64 * kPlainStretch;
        std::size_t stretch = kPlainStretch;
        while (from < input.size()) {
            std::size_t lastX = std::string_view::npos;
            const std::size_t start = from;
            from = kernel(input, from, *lineTable.Nibbles(), out, lastX);
            if (lastX != std::string_view::npos)
                plain.ContinueAfter(lastX);
            stretch = from == start ? std::min(2 * stretch, kLongestStretch) : kPlainStretch;
            const std::size_t to = std::min(input.size(), from + stretch);
            plain.Convert(from, to);
            from = to;
        }
    }
    plain.Convert(from, input.size());
    return std::move(out).Finish();
}

std::string RemapByte(std::string_view digits, const MappingTable& table) {
    const auto mask = [&](std::size_t entry) { return PositionMask(table.entry(entry)); };
    // Row a's source is read before the value, and the value before any other entry.
    mask(SourceEntry(0));
    const auto value = static_cast<std::uint32_t>(ReadInteger(ValueText(digits)));
    const Item item = ItemOf(RemapValue(value, mask));
    return std::string(item.text.data(), item.length - kSeparatorLength);
}

std::string ConvertText(std::string_view input, const MappingTable& table) {
    return ConvertTextWith(input, table, FastestKernel());
}

} // namespace bitremap
