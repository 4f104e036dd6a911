// SPDX-License-Identifier: MIT
#pragma once

// The default mode: the input converted line by line, as the window's "ok" converts its line.

#include "conversion/conversion.h"
#include "convert_tool/files.h"
#include "convert_tool/picture.h"

namespace bitremap {

// Writes each line's conversion followed by the line's own end: LF, CR LF or a lone CR, each of
// which ends a line; a last line without an end gets none. Throws PlacedError at the "x" of the
// first value that fails, with the window's text.
void ConvertLines(Input& input, Output& output, const MappingTable& table);

// Draws the value of each "x" before and after its conversion. Throws as ConvertLines.
void ShowLines(Input& input, Picture& picture, const MappingTable& table);

} // namespace bitremap
