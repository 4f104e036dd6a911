// SPDX-License-Identifier: MIT
#include "conversion/backoff.h"
#include "conversion/block_xs.h"
#include "conversion/conversion.h"
#include "conversion/line.h"
#include "conversion/reading.h"
#include "conversion/text_rules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

namespace bitremap {

namespace {

// The output item of a result byte, "0x2A, " or "0x5, ", padded to eight bytes so that it is
// copied with one fixed-size move; the bytes past its length are overwritten by the next item.
struct Item {
    std::array<char, 7> text{};
    std::uint8_t length = 0;
};

constexpr Item ItemOf(std::uint8_t result) {
    constexpr char kHex[] = "0123456789ABCDEF";
    Item item;
    std::size_t k = 0;
    item.text[k++] = '0';
    item.text[k++] = 'x';
    if (HasTwoDigits(result))
        item.text[k++] = kHex[result >> 4];
    item.text[k++] = kHex[result & 15];
    item.text[k++] = ',';
    item.text[k++] = ' ';
    item.length = static_cast<std::uint8_t>(ItemLength(result));
    return item;
}

constexpr std::array<Item, 256> MakeItems() {
    std::array<Item, 256> items;
    for (unsigned value = 0; value < items.size(); ++value)
        items[value] = ItemOf(static_cast<std::uint8_t>(value));
    return items;
}

constexpr std::array<Item, 256> kItems = MakeItems();
constexpr std::size_t kSeparatorLength = 2;

// Writes the item of a result at out, which has room for sizeof(Item) bytes, and returns its
// end. The length is worked out rather than read from the item, so that where the next item goes
// waits for one load less.
char* WriteItem(char* out, std::uint8_t result) {
    std::memcpy(out, &kItems[result], sizeof(Item));
    return out + ItemLength(result);
}

// The most room that the items of so many values can take, each written with one move.
constexpr std::size_t RoomForItems(std::size_t items) {
    return items * sizeof(Item);
}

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
// make the value's reading fail later. kNotADigit for every other byte.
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

// The value of two hexadecimal digits: at most kLargestDigitPair, which leaves room above it to
// say that a byte is no such digit. kNoDigitPair is a bit above every digit pair, so that digit
// pairs ORed together are one only when each of them is.
constexpr unsigned kLargestDigitPair = 0xFF;
constexpr unsigned kNoDigitPair = kLargestDigitPair + 1;
static_assert(std::has_single_bit(kNoDigitPair),
              "every digit pair is below the bit of kNoDigitPair");

// The value of every two bytes, taken as one 16-bit number in the processor's byte order, as
// two digits, or kNoDigitPair where either byte is no hexadecimal digit: one load
// decodes and checks both, and the loop touches only the few lines of the table that digits
// lead to.
constexpr std::array<std::uint16_t, 65536> MakeDigitPairs() {
    std::array<std::uint16_t, 65536> pairs{};
    pairs.fill(kNoDigitPair);
    constexpr unsigned kFirstShift = std::endian::native == std::endian::little ? 0 : 8;
    for (unsigned first = 0; first < 256; ++first) {
        const auto high = HexDigitValue(static_cast<char>(first));
        for (unsigned second = 0; high && second < 256; ++second)
            if (const auto low = HexDigitValue(static_cast<char>(second)))
                pairs[first << kFirstShift | second << (8 - kFirstShift)] =
                    static_cast<std::uint16_t>(*high << 4 | *low);
    }
    return pairs;
}

constexpr auto kDigitPairs = MakeDigitPairs();

// The value of the two bytes at bytes as the digits of one value.
unsigned DigitPairValue(const char* bytes) {
    std::uint16_t both;
    std::memcpy(&both, bytes, sizeof(both));
    return kDigitPairs[both];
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

// The scanner's digit text as the bits that reading it after "$" gives, kept up to date digit by
// digit, so that a token that keeps growing is never read again from its start.
class TokenValue {
public:
    // Takes in the characters after the "x" at position x of the input and says whether "$"
    // followed by the token reads as an integer. digitPair is DigitPairValue of the two bytes
    // after the "x", or of zero bytes in place of those past the end of the line.
    bool CollectAfter(std::string_view input, std::size_t x, unsigned digitPair) {
        if (IsTwoDigits(digitPair)) {
            CollectTwoDigits(digitPair);
            return true;
        }
        state_ = StateAfterCharacters(input, x, state_);
        return state_ <= kLargestBits;
    }

    // Most values are written "xNN"; the token is then these two digits, whatever it held. A
    // digit is one byte, so the character after it is the next byte.
    static bool IsTwoDigits(unsigned digitPair) { return digitPair <= kLargestDigitPair; }

    // Takes in an "x" followed by two hexadecimal digits, whose DigitPairValue is digitPair.
    void CollectTwoDigits(unsigned digitPair) { state_ = digitPair; }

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
    [[gnu::noinline]] static std::uint64_t
    StateAfterCharacters(std::string_view input, std::size_t x, std::uint64_t state) {
        const FollowingDigits digits = DigitsAfter(input, x);
        if (digits.first != '\0')
            state = Appended(kEmpty, DigitClass(digits.first));
        if (digits.second != '\0')
            state = Appended(state, DigitClass(digits.second));
        return state;
    }

    // As the integer reading takes in a digit: a G or H, or one digit too many, makes the whole
    // token unreadable.
    static std::uint64_t Appended(std::uint64_t state, std::uint8_t digit) {
        if (state == kUnreadable)
            return state;
        const auto bits = static_cast<std::uint32_t>(state == kEmpty ? 0 : state);
        const auto appended = digit == kBadDigit ? std::nullopt : AppendHexDigit(bits, digit);
        return appended ? *appended : kUnreadable;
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

// A table whose entries all read, with the item of every value worked out before the scan: one
// load gives an item and its length. Working out 256 items costs about as much as converting
// a few hundred values, so that only a line of kLongLine bytes or more has them.
class ItemsByValue {
public:
    explicit ItemsByValue(const NibbleTables& nibbles) {
        for (unsigned value = 0; value <= kLargestDigitPair; ++value)
            items_[value] = kItems[nibbles.Remap(static_cast<std::uint8_t>(value))];
        items_[kNoDigitPair] = kItems[0];
    }

    // Also takes kNoDigitPair, the digit pair of bytes that are not two digits, and writes a
    // stand-in for it, so that a loop can write an item for every "x" and check them after.
    // The item is moved through a register, from which its length, its last byte, is taken
    // rather than loaded once more.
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
    std::array<Item, kNoDigitPair + 1> items_;
};

// The conversion of a line as its rules say, for any line and any table: every "x" or "X" takes
// the character after it as a new token when it is in the digit set, appends the one after that
// when it is, and converts the token.
class PlainScan {
public:
    PlainScan(std::string_view input, const LineTable& table, ItemWriter& out)
        : input_(input), table_(table), out_(out) {
        if (input.size() >= kLongLine && table.Nibbles() != nullptr)
            itemsByValue_.emplace(*table.Nibbles());
    }

    // Converts every "x" at a position from from to to - 1.
    void Convert(std::size_t from, std::size_t to) {
        if (itemsByValue_)
            Convert(from, to, *itemsByValue_);
        else
            Convert(from, to, RemappedItems(table_));
    }

    // Goes on after a kernel, whose last "x" was at position x: that "x" took two hexadecimal
    // digits, whatever the token held before.
    void ContinueAfter(std::size_t x) {
        token_.CollectTwoDigits(DigitPairValue(input_.data() + x + 1));
    }

private:
    // The token and the place in the output after the items of a piece.
    struct AfterPiece {
        TokenValue token;
        char* next;
    };

    // Converts the line a piece at a time, each with room made for as many items as it could
    // hold: every byte of a piece may be an "x" of its own, so room for as many items as it has
    // bytes is all that the piece can ask for.
    template <class Items>
    void Convert(std::size_t from, std::size_t to, const Items& items) {
        OutputCursor cursor = out_.Cursor();
        for (std::size_t start = from; start < to; start += kPieceLength) {
            const std::size_t end = std::min(to, start + kPieceLength);
            cursor = out_.Room(cursor, RoomForItems(end - start));
            const LinePiece piece(input_, start, end);
            AfterPiece after{token_, cursor.next};
            if (!TryTwoDigitXs(piece, items, after))
                after = ConvertXByX(piece, input_, start, table_, items, after);
            token_ = after.token;
            cursor.next = after.next;
        }
        out_.Commit(cursor);
    }

    // Converts the piece with ConvertTwoDigitXs when it is time to try, and says whether that
    // took it. After a piece that it does not take, the next ones go x by x for a while.
    bool TryTwoDigitXs(const LinePiece& piece, const ItemsByValue& items, AfterPiece& at) {
        if (piecesBeforeTry_ > 0) {
            --piecesBeforeTry_;
            return false;
        }
        const std::optional<char*> next = ConvertTwoDigitXs(piece, items, at.next);
        piecesBeforeTry_ = twoDigitTries_.After(next.has_value()) - 1;
        if (!next)
            return false;
        at.next = *next;
        if (const char* digits = piece.DigitsOfLastX())
            at.token.CollectTwoDigits(DigitPairValue(digits));
        return true;
    }

    // With RemappedItems every piece goes x by x: its Write may throw the error of an entry, and
    // the error of an earlier "x" without two digits, which would be found only after the piece,
    // has to come first.
    static bool TryTwoDigitXs(const LinePiece&, const RemappedItems&, AfterPiece&) { return false; }

    // Converts a piece in which every "x" is followed by two hexadecimal digits, as in most
    // lines, with no check at each "x": the digit pairs of all of them are ORed, which gives a
    // digit pair only when each is one. Returns the end of the items, or nothing when some "x"
    // is followed by anything else; the piece's items are then written again, x by x. Kept out
    // of line with only what it needs, so that everything it uses stays in registers.
    [[gnu::noinline]] static std::optional<char*>
    ConvertTwoDigitXs(const LinePiece& piece, const ItemsByValue& items, char* next) {
        unsigned digitPairs = 0;
        const std::size_t blocks = piece.Blocks();
        const char* digits = piece.Digits(0);
        for (std::size_t block = 0; block < blocks; ++block, digits += kBlock)
            for (std::uint64_t xs = piece.Xs(block); xs != 0; xs &= xs - 1) {
                const unsigned digitPair = DigitPairValue(digits + std::countr_zero(xs));
                digitPairs |= digitPair;
                next = items.Write(next, digitPair);
            }
        if (!TokenValue::IsTwoDigits(digitPairs))
            return std::nullopt;
        return next;
    }

    // Converts every "x" of a piece as the rules say, whatever follows it. Kept out of line for
    // the same reason.
    template <class Items>
    [[gnu::noinline]] static AfterPiece ConvertXByX(const LinePiece& piece, std::string_view input,
                                                    std::size_t start, const LineTable& table,
                                                    const Items& items, AfterPiece at) {
        for (std::size_t block = 0; block < piece.Blocks(); ++block) {
            const char* digits = piece.Digits(block);
            for (std::uint64_t xs = piece.Xs(block); xs != 0; xs &= xs - 1) {
                const auto k = static_cast<std::size_t>(std::countr_zero(xs));
                const std::size_t x = start + block * kBlock + k;
                if (!at.token.CollectAfter(input, x, DigitPairValue(digits + k)))
                    table.ThrowForUnreadableValue(TokenTextAt(input, x));
                at.next = items.Write(at.next, at.token.LowByte());
            }
        }
        return at;
    }

    std::string_view input_;
    const LineTable& table_;
    ItemWriter& out_;
    TokenValue token_;
    std::optional<ItemsByValue> itemsByValue_;
    Backoff twoDigitTries_{1};
    std::size_t piecesBeforeTry_ = 0;
};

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
    // A line of "0xNN, " items gives an output as long as itself, one of "0xNN," items an
    // output a fifth longer, which is what is reserved. Memory that no item reaches is never
    // touched. The room that the plain scan asks for its last piece comes on top, so that the
    // output need not move to make it.
    constexpr std::size_t kDensestItems = 5;
    const std::size_t densest = input.size() / kDensestItems * ItemLength(0xFF);
    ItemWriter out(densest + RoomForItems(std::min(input.size(), kPieceLength)));
    PlainScan plain(input, lineTable, out);
    std::size_t from = 0;
    if (kernel != nullptr && lineTable.Nibbles() != nullptr) {
        // After the kernel, the plain scan converts a stretch of the line before the kernel
        // tries again.
        Backoff kernelTries(kPlainStretch);
        while (from < input.size()) {
            std::size_t lastX = std::string_view::npos;
            const std::size_t start = from;
            from = kernel(input, from, *lineTable.Nibbles(), out, lastX);
            if (lastX != std::string_view::npos)
                plain.ContinueAfter(lastX);
            const std::size_t to = std::min(input.size(), from + kernelTries.After(from != start));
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
    return ConvertTextWith(input, table, Avx2Kernel());
}

} // namespace bitremap
