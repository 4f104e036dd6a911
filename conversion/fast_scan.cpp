// SPDX-License-Identifier: MIT
#include "conversion/internal/fast_scan.h"

#include "conversion/internal/block_xs.h"
#include "conversion/internal/hex_digits.h"
#include "conversion/internal/item.h"
#include "conversion/internal/output_line.h"
#include "conversion/internal/remapping.h"
#include "conversion/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace bitremap {

namespace {

// The own value of an "x" followed by every two bytes, taken as one 16-bit number in the
// processor's byte order, or kNoOwnValue: one load decodes and checks both, and the loop touches
// only the few lines of the table that digits lead to.
constexpr std::array<std::uint16_t, 65536> MakeOwnValues() {
    std::array<std::uint16_t, 65536> values{};
    values.fill(kNoOwnValue);
    constexpr unsigned kFirstShift = std::endian::native == std::endian::little ? 0 : 8;
    for (unsigned first = 0; first < 256; ++first) {
        const auto high = HexDigitValue(static_cast<char>(first));
        for (unsigned second = 0; high && second < 256; ++second) {
            const auto low = HexDigitValue(static_cast<char>(second));
            const bool noDigit = kDigitClass[second] == kNotADigit;
            if (low || noDigit)
                values[first << kFirstShift | second << (8 - kFirstShift)] =
                    static_cast<std::uint16_t>(low ? *high << 4 | *low : *high);
        }
    }
    return values;
}

constexpr auto kOwnValues = MakeOwnValues();

// The own value of an "x" that the two bytes at bytes follow, or kNoOwnValue.
unsigned OwnValue(const char* bytes) {
    std::uint16_t both;
    std::memcpy(&both, bytes, sizeof(both));
    return kOwnValues[both];
}

// The length in bytes of the character that starts at i, before the end of text: a valid UTF-8
// sequence is one character, and so is every byte that does not begin one.
std::size_t CharacterLength(std::string_view text, std::size_t i) {
    const std::string_view rest(text.data() + i, std::min<std::size_t>(text.size() - i, 4));
    return std::max<std::size_t>(1, Utf8SequenceLength(rest));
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

} // namespace

std::uint64_t TokenValue::StateAfterCharacters(std::string_view input, std::size_t x,
                                               std::uint64_t state) {
    const FollowingDigits digits = DigitsAfter(input, x);
    if (digits.first != '\0')
        state = Appended(kEmpty, DigitClass(digits.first));
    if (digits.second != '\0')
        state = Appended(state, DigitClass(digits.second));
    return state;
}

std::uint64_t TokenValue::Appended(std::uint64_t state, std::uint8_t digit) {
    if (state == kUnreadable)
        return state;
    const auto bits = static_cast<std::uint32_t>(state == kEmpty ? 0 : state);
    const auto appended = digit == kBadDigit ? std::nullopt : AppendHexDigit(bits, digit);
    return appended ? *appended : kUnreadable;
}

namespace {

// The scanner's digit text at the "x" at position x, collected from the start of the line. Used
// only to word an error, so the scan itself keeps no text.
std::string TokenTextAt(std::string_view input, std::size_t x) {
    std::string token;
    for (std::size_t i = 0; i <= x; ++i)
        if (IsX(input[i]))
            CollectDigits(token, DigitsAfter(input, i));
    return token;
}

} // namespace

// The digits of an "x" in a block's last byte are the two bytes after the block.
constexpr std::size_t kDigitsAfterBlock = 2;

// A piece of the line as the scan reads it: the "x"s of each of its blocks, found before any of
// them is converted, and its bytes with the two after it, which the digits of an "x" in its last
// byte take. A piece that reaches within two bytes of the end of the line is read from a copy
// padded with zero bytes, which like the end of the line are neither "x" nor digits.
class LinePiece {
public:
    static constexpr std::size_t kMostBlocks = kPieceLength / kBlock;
    static_assert(kMostBlocks * kBlock == kPieceLength);

    LinePiece(std::string_view input, std::size_t start, std::size_t end)
        : blocks_((end - start + kBlock - 1) / kBlock) {
        const std::size_t reach = blocks_ * kBlock + kDigitsAfterBlock;
        const std::size_t inLine = input.size() - start;
        if (reach <= inLine) {
            bytes_ = input.data() + start;
        } else {
            std::memcpy(padded_.data(), input.data() + start, inLine);
            std::memset(padded_.data() + inLine, 0, reach - inLine);
            bytes_ = padded_.data();
        }
        for (std::size_t block = 0; block < blocks_; ++block)
            masks_[block] = XsOfBlock(bytes_ + block * kBlock);
        const std::size_t inLast = end - start - (blocks_ - 1) * kBlock;
        if (inLast < kBlock)
            masks_[blocks_ - 1] &= (std::uint64_t{1} << inLast) - 1;
    }
    LinePiece(const LinePiece&) = delete;
    LinePiece& operator=(const LinePiece&) = delete;

    std::size_t Blocks() const { return blocks_; }

    // Bit k set where byte k of the block is an "x" of the piece.
    std::uint64_t Xs(std::size_t block) const { return masks_[block]; }

    // The block's bytes from its second on, and the two after it: those that the digits of its
    // "x"s are in. The digits of the "x" at byte k of the block are at Digits(block) + k.
    const char* Digits(std::size_t block) const { return bytes_ + 1 + block * kBlock; }

    // The digits of the piece's last "x", or null when it has none.
    const char* DigitsOfLastX() const {
        for (std::size_t block = blocks_; block-- > 0;)
            if (masks_[block] != 0)
                return Digits(block) + (kBlock - 1 - std::countl_zero(masks_[block]));
        return nullptr;
    }

private:
    std::size_t blocks_;
    const char* bytes_;
    std::array<std::uint64_t, kMostBlocks> masks_;
    std::array<char, kPieceLength + kDigitsAfterBlock> padded_;
};

// Where the scan's loops take a value's item from: Write(out, value) writes the item of the
// value with this low byte at out and returns its end.

// Any table: remapped through the nibble tables, or row by row where an entry does not read,
// which throws that entry's error.
class RemappedItems {
public:
    explicit RemappedItems(const LineTable& table) : table_(table) {}

    char* Write(char* out, std::uint8_t value) const { return WriteItem(out, table_.Remap(value)); }

private:
    const LineTable& table_;
};

ItemsByValue::ItemsByValue(const NibbleTables& nibbles) {
    for (unsigned value = 0; value <= kLargestOwnValue; ++value)
        items_[value] = kItems[nibbles.Remap(static_cast<std::uint8_t>(value))];
    items_[kNoOwnValue] = kItems[0];
}

FastScan::FastScan(std::string_view input, const LineTable& table, ItemWriter& out)
    : input_(input), table_(table), out_(out) {
    if (input.size() >= kItemsByValueLength && table.Nibbles() != nullptr)
        itemsByValue_.emplace(*table.Nibbles());
}

void FastScan::Convert(std::size_t from, std::size_t to) {
    if (itemsByValue_)
        Convert(from, to, *itemsByValue_);
    else
        Convert(from, to, RemappedItems(table_));
}

void FastScan::ContinueAfter(std::size_t x) {
    token_.TakeOwnValue(OwnValue(input_.data() + x + 1));
}

// Converts the line a piece at a time, each with room made for as many items as it could hold:
// every byte of a piece may be an "x" of its own, so room for as many items as it has bytes is
// all that the piece can ask for.
template <class Items>
void FastScan::Convert(std::size_t from, std::size_t to, const Items& items) {
    OutputCursor cursor = out_.Cursor();
    for (std::size_t start = from; start < to; start += kPieceLength) {
        const std::size_t end = std::min(to, start + kPieceLength);
        cursor = out_.Room(cursor, RoomForItems(end - start));
        const LinePiece piece(input_, start, end);
        AfterPiece after{token_, cursor.next};
        if (!TryOwnValues(piece, items, after))
            after = ConvertXByX(piece, input_, start, table_, items, after);
        token_ = after.token;
        cursor.next = after.next;
    }
    out_.Commit(cursor);
}

// Converts the piece with ConvertOwnValues when it is time to try, and says whether that took
// it. After a piece that it does not take, the next ones go x by x for a while.
bool FastScan::TryOwnValues(const LinePiece& piece, const ItemsByValue& items, AfterPiece& at) {
    if (piecesBeforeTry_ > 0) {
        --piecesBeforeTry_;
        return false;
    }
    const std::optional<char*> next = ConvertOwnValues(piece, items, at.next);
    piecesBeforeTry_ = ownValueTries_.After(next.has_value()) - 1;
    if (!next)
        return false;
    at.next = *next;
    if (const char* digits = piece.DigitsOfLastX())
        at.token.TakeOwnValue(OwnValue(digits));
    return true;
}

// With RemappedItems every piece goes x by x: its Write may throw the error of an entry, and the
// error of an earlier "x" without an own value, which would be found only after the piece, has
// to come first.
bool FastScan::TryOwnValues(const LinePiece&, const RemappedItems&, AfterPiece&) {
    return false;
}

// Converts a piece in which every "x" has an own value, as in most lines, with no check at each
// "x": the own values of all of them are ORed, which gives an own value only when each is one.
// Returns the end of the items, or nothing when some "x" has none; the piece's items are then
// written again, x by x. Kept out of line with only what it needs, so that everything it uses
// stays in registers.
std::optional<char*> FastScan::ConvertOwnValues(const LinePiece& piece, const ItemsByValue& items,
                                                char* next) {
    unsigned ownValues = 0;
    const std::size_t blocks = piece.Blocks();
    const char* digits = piece.Digits(0);
    for (std::size_t block = 0; block < blocks; ++block, digits += kBlock)
        for (std::uint64_t xs = piece.Xs(block); xs != 0; xs &= xs - 1) {
            const unsigned value = OwnValue(digits + std::countr_zero(xs));
            ownValues |= value;
            next = items.Write(next, value);
        }
    if (!TokenValue::IsOwnValue(ownValues))
        return std::nullopt;
    return next;
}

// Converts every "x" of a piece as the rules say, whatever follows it. Kept out of line for the
// same reason.
template <class Items>
FastScan::AfterPiece FastScan::ConvertXByX(const LinePiece& piece, std::string_view input,
                                           std::size_t start, const LineTable& table,
                                           const Items& items, AfterPiece at) {
    for (std::size_t block = 0; block < piece.Blocks(); ++block) {
        const char* digits = piece.Digits(block);
        for (std::uint64_t xs = piece.Xs(block); xs != 0; xs &= xs - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(xs));
            const std::size_t x = start + block * kBlock + k;
            if (!at.token.CollectAfter(input, x, OwnValue(digits + k)))
                table.ThrowForUnreadableValue(TokenTextAt(input, x));
            at.next = items.Write(at.next, at.token.LowByte());
        }
    }
    return at;
}

} // namespace bitremap
