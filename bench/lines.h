// SPDX-License-Identifier: MIT
#pragma once

// The inputs that several benchmarks convert, made from fixed seeds so that every run measures
// the same text.

#include "conversion/conversion.h"

#include <cstddef>
#include <string>

namespace bitremap {

// Sources "0" to "7", destinations "7" to "0": every value comes out with its bits mirrored.
MappingTable ReversedTable();

// "0xNN, " with random two-digit values, as a pasted C array looks, cut to exactly size bytes.
std::string TypicalLine(std::size_t size);

} // namespace bitremap
