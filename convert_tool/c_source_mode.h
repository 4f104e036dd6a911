// SPDX-License-Identifier: MIT
#pragma once

// The --c-source mode: the byte values of a C or C++ file, as the C reader finds them, replaced
// by their conversions, and every other byte kept.

#include "conversion/conversion.h"
#include "convert_tool/files.h"
#include "convert_tool/picture.h"

namespace bitremap {

// Writes the input with each value's literal replaced by the converted value in the literal's
// notation (see AppendLiteral; a literal without letter digits takes the case of the last
// hexadecimal literal that had some, upper case before any); a value that the conversion leaves
// as it was keeps its literal byte for byte, and a literal with line splices inside has them
// after it. Memory stays bounded by a few pieces of input whatever its size. Throws CSourceError
// for a text that does not read, and PlacedError at the value whose conversion fails.
void ConvertCSource(Input& input, Output& output, const MappingTable& table);

// Draws each value before and after its conversion. Throws as ConvertCSource.
void ShowCSource(Input& input, Picture& picture, const MappingTable& table);

} // namespace bitremap
