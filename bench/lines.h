// SPDX-License-Identifier: MIT
#pragma once

// The inputs that several benchmarks convert, made from fixed seeds so that every run measures
// the same text, and the table they convert them with.

#include "tests/support/tables.h"

#include <cstddef>
#include <string>

namespace bitremap {

// "0xNN, " with random two-digit values, as a pasted C array looks, cut to exactly size bytes.
std::string TypicalLine(std::size_t size);

} // namespace bitremap
