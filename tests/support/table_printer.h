// SPDX-License-Identifier: MIT
#pragma once

// How GoogleTest shows a mapping table in a failed comparison: row by row, each text as it shows
// any string, so that a blank, a line end or a zero byte can be seen.

#include "conversion/conversion.h"

#include <gtest/gtest.h>
#include <ostream>

namespace bitremap {

inline void PrintTo(const MappingRow& row, std::ostream* out) {
    *out << testing::PrintToString(row.source) << " -> " << testing::PrintToString(row.destination);
}

inline void PrintTo(const MappingTable& table, std::ostream* out) {
    char letter = 'a';
    for (const MappingRow& row : table.rows) {
        *out << '\n' << letter++ << ": ";
        PrintTo(row, out);
    }
}

} // namespace bitremap
