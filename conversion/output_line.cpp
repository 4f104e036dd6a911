// SPDX-License-Identifier: MIT
#include "conversion/internal/output_line.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

namespace bitremap {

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

} // namespace bitremap
