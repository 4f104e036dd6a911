// SPDX-License-Identifier: MIT
#pragma once

// Internal to the conversion, not installed.
//
// The growing output line, which the fast scan and the vector kernel write their items into.

#include <cstddef>
#include <string>

namespace bitremap {

// A place in the output and the end of the room after it. Kept in local variables while items
// are written: a write through a char pointer might change any object in memory, so that a
// place kept in the writer would be read again after every item.
struct OutputCursor {
    char* next;
    char* end;
};

// The output line, written once, item after item, into room that is not filled first where the
// standard library allows it (see output_line.cpp).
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

} // namespace bitremap
