// SPDX-License-Identifier: MIT
#pragma once

// Mapping tables that tests, benchmarks and fuzz targets share.

#include "conversion/conversion.h"

#include <cstddef>
#include <string>

namespace bitremap {

// Sources "0" to "7", destinations "7" to "0": every value comes out with its bits mirrored.
inline MappingTable ReversedTable() {
    MappingTable table;
    for (std::size_t row = 0; row < table.rows.size(); ++row)
        table.rows[row].destination = std::to_string(7 - row);
    return table;
}

} // namespace bitremap
