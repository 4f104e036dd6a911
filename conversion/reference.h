// SPDX-License-Identifier: MIT
#pragma once

// The conversion of a line as plainly as its rules can be said: the definition that ConvertText
// keeps to, and that the tests and the fuzz targets compare it with. Slow, and meant to be.

#include "conversion/conversion.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace bitremap {

// Converts a line character by character, a well-formed UTF-8 sequence being one character and
// every other byte one too: each "x" or "X" takes the next character as a new token and the one
// after it as an appended digit, each only when it is 0-9, A-H or a-h, and yields RemapByte of
// the token followed by ", ". Throws RemapByte's error for the first value that fails.
std::string ConvertTextPlainly(std::string_view input, const MappingTable& table);

// The scan of ConvertTextPlainly alone: calls each(position, token) for every "x" or "X" of the
// line in turn, position being the x's place in characters counted from 0 and token the digits
// that RemapByte is given there. Throws what each throws.
void ScanTokensPlainly(std::string_view input,
                       const std::function<void(std::size_t, std::string_view)>& each);

} // namespace bitremap
