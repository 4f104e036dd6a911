// SPDX-License-Identifier: MIT
// The C reader on any text: read in pieces it finds what it finds read whole, the same values or
// the same error; every value lies after the offset settled before it was found; and another
// value written in a value's notation reads back as that value.

#include "c_source/c_source.h"
#include "c_source/integer_literal.h"
#include "check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace bitremap;

struct Reading {
    std::vector<CValue> values;
    std::string error;
};

// Reads text in pieces of piece bytes, or whole for 0.
Reading Read(std::string_view text, std::size_t piece) {
    Reading reading;
    CSourceReader reader;
    try {
        for (std::size_t at = 0; at < text.size(); at += piece == 0 ? text.size() : piece) {
            const std::uint64_t settled = reader.Settled();
            const std::size_t before = reading.values.size();
            reader.Read(text.substr(at, piece == 0 ? text.size() : piece), reading.values);
            for (std::size_t k = before; k < reading.values.size(); ++k)
                fuzz::Require(reading.values[k].begin >= settled, "a value before the settled");
        }
        reader.Finish(reading.values);
    } catch (const CSourceError& error) {
        reading.error = error.what();
    }
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 7;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Reading whole = Read(text, 0);
    const Reading pieces = Read(text, piece);
    fuzz::Require(pieces.error == whole.error, "the same error in pieces");
    fuzz::Require(pieces.values == whole.values, "the same values in pieces");
    for (const CValue& value : whole.values) {
        fuzz::Require(value.begin < value.end && value.end <= text.size(),
                      "a value inside the text");
        const auto other = static_cast<std::uint8_t>(255 - value.value);
        std::string written;
        AppendLiteral(written, value.notation, other, LetterCase::upper);
        LiteralNotation notation;
        fuzz::Require(ReadIntegerLiteral(written, notation) == other, "a written value reads back");
        fuzz::Require(notation.base == value.notation.base, "a written value keeps its base");
    }
    return 0;
}
