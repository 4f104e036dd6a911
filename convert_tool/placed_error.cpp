// SPDX-License-Identifier: MIT
#include "convert_tool/placed_error.h"

namespace bitremap {

std::string ConversionMessage(const InvalidIntegerError& error) {
    const auto* entry = dynamic_cast<const InvalidEntryError*>(&error);
    if (entry == nullptr)
        return error.message();
    // Entries 0 to 7 are sources and 8 to 15 destinations: entry 9 gives 9 % 8 = 1, row b, and
    // column 2, hence b2.
    const char row = static_cast<char>('a' + entry->entry() % 8);
    const char column = entry->entry() < 8 ? '1' : '2';
    return std::string("table entry ") + row + column + ": " + error.message();
}

} // namespace bitremap
