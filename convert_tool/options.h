// SPDX-License-Identifier: MIT
#pragma once

// The command line of bitremap-convert.

#include "conversion/conversion.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace bitremap {

// A command line that cannot be followed; what() says why, without the program's name.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How --show draws the values.
struct PictureLayout {
    // Values side by side: in a row of pixels each, or with columns each a column of pixels.
    std::size_t width = 1;
    bool columns = false;
    // Bit 0 first (leftmost in a row, at the top in a column) rather than bit 7.
    bool lsbFirst = false;
};

struct Options {
    bool help = false;
    bool version = false;
    // The table given with --table, or the settings file given with --settings; with neither,
    // savc in the working directory.
    std::optional<MappingTable> table;
    std::optional<std::filesystem::path> settings;
    bool cSource = false;
    std::optional<PictureLayout> show;
    // Absent for the standard streams.
    std::optional<std::filesystem::path> input;
    std::optional<std::filesystem::path> output;
};

// Reads the arguments after the program's name. Throws UsageError.
Options ParseOptions(std::span<const char* const> arguments);

// Reads --table's ENTRIES: eight source entries, a colon and eight destination entries, each list
// separated by commas, every entry kept as written. Throws UsageError.
MappingTable ParseTableEntries(std::string_view entries);

// The text of --help.
std::string UsageText();

} // namespace bitremap
