// SPDX-License-Identifier: MIT
#pragma once

// The character encoding of the settings file's lines.

#include <string>
#include <string_view>

namespace bitremap {

// The UTF-8 text of a stored line. Lines are stored as UTF-8 and come back byte for byte; a line
// that is not valid UTF-8 was written in the Cyrillic Windows code page (Windows-1251) and is
// decoded from it, so that each of its bytes comes back as its own character.
// A UTF-8 line comes back as the very string it was given, with no copy.
std::string DecodeLine(std::string line);

} // namespace bitremap
