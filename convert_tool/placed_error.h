// SPDX-License-Identifier: MIT
#pragma once

// An error at a place of the input, shown as compilers show theirs, so that editors and build
// logs lead to it: "FILE:LINE:COLUMN: message".

#include "conversion/conversion.h"
#include "conversion/shown_text.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace bitremap {

class PlacedError : public Error {
public:
    // message is shown as the window shows it, with its full stop.
    PlacedError(std::string_view file, std::uint64_t line, std::uint64_t column,
                std::string_view message)
        : Error(std::string(file) + ":" + std::to_string(line) + ":" + std::to_string(column) +
                ": " + ShownText(message)) {}
};

// The message of a conversion's error, naming the table entry when it is one that failed, as in
// "table entry b1: '' is not a valid integer value": a1 to h1 are the sources of rows a to h, a2
// to h2 their destinations, as the window names them.
std::string ConversionMessage(const InvalidIntegerError& error);

} // namespace bitremap
