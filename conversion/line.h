// SPDX-License-Identifier: MIT
#pragma once

// What the conversion of a line shares between its plain scan and its vector kernel: what an "x"
// is, the per-call tables of a table whose every entry reads, the length of an output item, and
// the growing output.

#include "conversion/conversion.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bitremap {

// A table whose sixteen entries all read is an OR over its rows, so that the result of a value
// v is low[v & 15] | high[v >> 4].
struct NibbleTables {
    std::array<std::uint8_t, 16> low{};
    std::array<std::uint8_t, 16> high{};

    std::uint8_t Remap(std::uint8_t value) const { return low[value & 15] | high[value >> 4]; }
};

// Every "x" or "X" starts a value. Setting the case bit turns "X" into "x" and no other byte into
// "x", so that one comparison finds both.
constexpr char kCaseBit = 0x20;

constexpr bool IsX(char c) {
    return (c | kCaseBit) == 'x';
}

// An output item is "0x", the result in upper-case hexadecimal digits without leading zeros, and
// ", ".
constexpr bool HasTwoDigits(std::uint8_t result) {
    return result > 0x0F;
}

constexpr std::size_t ItemLength(std::uint8_t result) {
    return HasTwoDigits(result) ? 6 : 5;
}

// A place in the output and the end of the room after it. Kept in local variables while items
// are written: a write through a char pointer might change any object in memory, so that a
// place kept in the writer would be read again after every item.
struct OutputCursor {
    char* next;
    char* end;
};

// The output line, written once, item after item. Room is made in pieces just ahead of the
// items, so that the string's zero fill, which C++20 cannot skip, touches memory that the items
// overwrite at once.
class ItemWriter {
public:
    // expected: the likely length of the whole output, reserved when the first item comes.
    explicit ItemWriter(std::size_t expected)
        : cursor_{text_.data(), text_.data()}, expected_(expected) {}
    ItemWriter(const ItemWriter&) = delete;
    ItemWriter& operator=(const ItemWriter&) = delete;

    OutputCursor Cursor() const { return cursor_; }

    // The cursor, moved when the output grows, with room for at least room bytes after it.
    OutputCursor Room(OutputCursor cursor, std::size_t room) {
        if (static_cast<std::size_t>(cursor.end - cursor.next) >= room)
            return cursor;
        return Grow(cursor, room);
    }

    // Marks everything before cursor.next as written.
    void Commit(OutputCursor cursor) { cursor_ = cursor; }

    std::string Finish() &&;

private:
    OutputCursor Grow(OutputCursor cursor, std::size_t room);

    std::string text_;
    OutputCursor cursor_;
    std::size_t expected_;
};

// A vector kernel converts a line from position from on for as long as it takes what it finds,
// and returns where it stops: at the first "x" that it leaves, or at the short rest at the end
// of the line. lastX becomes the position of the last "x" it converted.
using Kernel = std::size_t (*)(std::string_view input, std::size_t from, const NibbleTables& tables,
                               ItemWriter& out, std::size_t& lastX);

// The AVX2 kernel, or null when this build or the processor has none.
Kernel Avx2Kernel();

// After the kernel leaves a block, the plain scan converts at least this many bytes before the
// kernel tries again; no kernel block is longer.
constexpr std::size_t kPlainStretch = 32;

// From this length on, the plain scan works out the item of every value before it starts.
constexpr std::size_t kLongLine = 1024;

// The plain scan converts a line this many bytes at a time: a piece, whose "x"s it finds first.
// With the room made for its items, eight bytes for each of its bytes, a piece this long stays
// in the first-level cache of most processors until its items are written.
constexpr std::size_t kPieceLength = 2048;

// Converts a line as ConvertText does, with this kernel, or with the plain scan alone when
// kernel is null.
std::string ConvertTextWith(std::string_view input, const MappingTable& table, Kernel kernel);

} // namespace bitremap
