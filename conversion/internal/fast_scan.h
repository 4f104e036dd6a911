// SPDX-License-Identifier: MIT
#pragma once

// Internal to the conversion, not installed.
//
// The fast scan: the conversion of a line as its rules say, for any line and any table, tuned
// for lines of values written "0xNN" or "0xN". It finds the "x"s of 64 bytes at a time, decodes
// the digits of a value with one table load, and writes a piece of the line in which every "x"
// has a value of its own without a check at each; what it gives is what ConvertTextPlainly
// gives.

#include "conversion/internal/backoff.h"
#include "conversion/internal/item.h"
#include "conversion/internal/output_line.h"
#include "conversion/internal/remapping.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace bitremap {

// From this length on, the fast scan works out the item of every value before it starts.
constexpr std::size_t kItemsByValueLength = 1024;

// The fast scan converts a line this many bytes at a time: a piece, whose "x"s it finds first.
// With the room made for its items, eight bytes for each of its bytes, a piece this long stays
// in the first-level cache of most processors until its items are written.
constexpr std::size_t kPieceLength = 2048;

// An "x" has a value of its own when the character after it is a hexadecimal digit and the one
// after that is another or is no digit at all (not 0-9, A-H or a-h, or past the end): the token
// is then these one or two digits, whatever it held, and always reads. A digit is one byte, so
// that the second character is the byte after the first. Such a value is at most
// kLargestOwnValue, which leaves room above it to say that an "x" has none. kNoOwnValue is a bit
// above every own value, so that values ORed together are own values only when each of them is.
constexpr unsigned kLargestOwnValue = 0xFF;
constexpr unsigned kNoOwnValue = kLargestOwnValue + 1;
static_assert(std::has_single_bit(kNoOwnValue), "every own value is below the bit of kNoOwnValue");

// The scanner's digit text as the bits that reading it after "$" gives, kept up to date digit by
// digit, so that a token that keeps growing is never read again from its start.
class TokenValue {
public:
    // Takes in the characters after the "x" at position x of the input and says whether "$"
    // followed by the token reads as an integer. ownValue is the own value of the "x", or
    // kNoOwnValue, as OwnValue gives it from the two bytes after the "x", with zero bytes in
    // place of those past the end of the line.
    bool CollectAfter(std::string_view input, std::size_t x, unsigned ownValue) {
        if (IsOwnValue(ownValue)) {
            TakeOwnValue(ownValue);
            return true;
        }
        state_ = StateAfterCharacters(input, x, state_);
        return state_ <= kLargestBits;
    }

    // Most values are written "xNN" or "xN,", each an own value.
    static bool IsOwnValue(unsigned value) { return value <= kLargestOwnValue; }

    // Takes in an "x" with this own value.
    void TakeOwnValue(unsigned value) { state_ = value; }

    std::uint8_t LowByte() const { return static_cast<std::uint8_t>(state_); }

private:
    // The state is the token's bits while it reads as an integer, and one of the marks above 32
    // bits otherwise: a single number keeps the step for "xNN" a single store.
    static constexpr std::uint64_t kLargestBits = 0xFFFFFFFF;
    static constexpr std::uint64_t kEmpty = kLargestBits + 1;
    static constexpr std::uint64_t kUnreadable = kLargestBits + 2;

    // The state after any other "x", character by character. Kept out of the scan's loop, whose
    // registers it would take, and given the state rather than the object, which can then stay
    // in a register.
    [[gnu::noinline]] static std::uint64_t StateAfterCharacters(std::string_view input,
                                                                std::size_t x, std::uint64_t state);

    // As the integer reading takes in a digit: a G or H, or one digit too many, makes the whole
    // token unreadable.
    static std::uint64_t Appended(std::uint64_t state, std::uint8_t digit);

    std::uint64_t state_ = kEmpty;
};

// A table whose entries all read, with the item of every value worked out before the scan: one
// load gives an item and its length. Working out 256 items costs about as much as converting
// a few hundred values, so that only a line of kItemsByValueLength bytes or more has them.
class ItemsByValue {
public:
    explicit ItemsByValue(const NibbleTables& nibbles);

    // Also takes kNoOwnValue, and writes a stand-in for it, so that a loop can write an item for
    // every "x" and check them after. The item is moved through a register, from which its length,
    // its last byte, is taken rather than loaded once more.
    char* Write(char* out, unsigned value) const {
        static_assert(sizeof(Item) == sizeof(std::uint64_t) &&
                      offsetof(Item, length) == sizeof(std::uint64_t) - 1);
        constexpr unsigned kLengthShift = std::endian::native == std::endian::little ? 56 : 0;
        std::uint64_t item;
        std::memcpy(&item, &items_[value], sizeof(item));
        std::memcpy(out, &item, sizeof(item));
        return out + (item >> kLengthShift & 0xFF);
    }

private:
    std::array<Item, kNoOwnValue + 1> items_;
};

class LinePiece;
class RemappedItems;

// The fast scan of one line, which the conversion hands the stretches of the line that no
// kernel takes, in their order.
class FastScan {
public:
    FastScan(std::string_view input, const LineTable& table, ItemWriter& out);

    // Converts every "x" at a position from from to to - 1. Throws the first value's error.
    void Convert(std::size_t from, std::size_t to);

    // Goes on after a kernel, whose last "x" was at position x, an "x" with an own value.
    void ContinueAfter(std::size_t x);

private:
    // The token and the place in the output after the items of a piece.
    struct AfterPiece {
        TokenValue token;
        char* next;
    };

    template <class Items>
    void Convert(std::size_t from, std::size_t to, const Items& items);

    bool TryOwnValues(const LinePiece& piece, const ItemsByValue& items, AfterPiece& at);
    static bool TryOwnValues(const LinePiece&, const RemappedItems&, AfterPiece&);

    [[gnu::noinline]] static std::optional<char*>
    ConvertOwnValues(const LinePiece& piece, const ItemsByValue& items, char* next);

    // Aligned to a cache line: where its loop happens to fall changes the speed of a line of
    // values without an own value by a tenth, and a line of code moved elsewhere moved it.
    template <class Items>
    [[gnu::noinline, gnu::aligned(64)]] static AfterPiece
    ConvertXByX(const LinePiece& piece, std::string_view input, std::size_t start,
                const LineTable& table, const Items& items, AfterPiece at);

    std::string_view input_;
    const LineTable& table_;
    ItemWriter& out_;
    TokenValue token_;
    std::optional<ItemsByValue> itemsByValue_;
    Backoff ownValueTries_{1};
    std::size_t piecesBeforeTry_ = 0;
};

} // namespace bitremap
