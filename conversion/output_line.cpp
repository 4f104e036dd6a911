// SPDX-License-Identifier: MIT
#include "conversion/internal/output_line.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

namespace bitremap {

namespace {

// Makes text size bytes long, leaving the bytes past its old size as they are rather than
// filling them, where the standard library can: with C++23's resize_and_overwrite, or
// libstdc++'s __resize_and_overwrite, its extension for earlier modes. The items are written
// into them at once, and Finish cuts the text to what was written, so that no byte is read before
// an item has written it. Elsewhere they are filled with zeros, which on a line of two-digit
// values costs a tenth of the conversion.
template <class Text>
void ExtendUnfilled(Text& text, std::size_t size) {
    const auto keepAll = [](char*, std::size_t length) { return length; };
    if constexpr (requires { text.resize_and_overwrite(size, keepAll); })
        text.resize_and_overwrite(size, keepAll);
    else if constexpr (requires { text.__resize_and_overwrite(size, keepAll); })
        text.__resize_and_overwrite(size, keepAll);
    else
        text.resize(size);
}

} // namespace

OutputCursor ItemWriter::Grow(OutputCursor cursor, std::size_t room) {
    const auto used = static_cast<std::size_t>(cursor.next - text_.data());
    // Cut to what is written first, so that a string that moves copies only that.
    text_.resize(used);
    // The whole reserved room at once, and beyond it as much as the string grows to.
    text_.reserve(std::max(expected_, used + room));
    ExtendUnfilled(text_, text_.capacity());
    return {text_.data() + used, text_.data() + text_.size()};
}

std::string ItemWriter::Finish() && {
    text_.resize(static_cast<std::size_t>(cursor_.next - text_.data()));
    return std::move(text_);
}

} // namespace bitremap
