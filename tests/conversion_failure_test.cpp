// SPDX-License-Identifier: MIT
// Where a conversion fails, as bitremap-convert reports it: which entry of the table, and at
// which "x" of the line.

#include "conversion/conversion.h"
#include "conversion/reference.h"
#include "conversion/shown_text.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bitremap {
namespace {

// The entry that the error names, or nothing when it is no entry's error; the error's text.
template <class Convert>
std::pair<std::optional<std::size_t>, std::string> Failure(Convert&& convert) {
    try {
        convert();
    } catch (const InvalidEntryError& error) {
        return {error.entry(), error.what()};
    } catch (const InvalidIntegerError& error) {
        return {std::nullopt, error.what()};
    }
    ADD_FAILURE() << "no error";
    return {};
}

MappingTable With(std::size_t entry, std::string text) {
    MappingTable table;
    table.entry(entry) = std::move(text);
    return table;
}

TEST(InvalidEntryError, NamesTheEntryThatRemapByteAndConvertTextFailOn) {
    struct Case {
        std::size_t entry;
        std::string digits;
    };
    // Sources fail for any value; a destination only for a value with its row's source bit.
    for (const Case& c :
         std::vector<Case>{{0, "00"}, {2, "00"}, {7, "FF"}, {8, "01"}, {15, "80"}}) {
        const MappingTable table = With(c.entry, "q");
        const std::string message = "'q' is not a valid integer value";
        EXPECT_EQ(Failure([&] { RemapByte(c.digits, table); }),
                  std::make_pair(std::optional(c.entry), message))
            << c.entry;
        EXPECT_EQ(Failure([&] { ConvertText("0x" + c.digits, table); }),
                  std::make_pair(std::optional(c.entry), message))
            << c.entry;
        EXPECT_EQ(Failure([&] { ConvertTextPlainly("0x" + c.digits, table); }),
                  std::make_pair(std::optional(c.entry), message))
            << c.entry;
    }
}

TEST(InvalidEntryError, IsNotThrownForAValueThatDoesNotRead) {
    const MappingTable table;
    EXPECT_EQ(Failure([&] { RemapByte("G1", table); }),
              std::make_pair(std::optional<std::size_t>(),
                             std::string("'$G1' is not a valid integer value")));
    EXPECT_EQ(Failure([&] { ConvertText("0x5 0xG1", table); }),
              std::make_pair(std::optional<std::size_t>(),
                             std::string("'$G1' is not a valid integer value")));
    // Row a's source is read before the value, so that it is the one reported.
    EXPECT_EQ(Failure([&] { ConvertText("x", With(0, "")); }),
              std::make_pair(std::optional<std::size_t>(0),
                             std::string("'' is not a valid integer value")));
}

TEST(ScanTokensPlainly, GivesEachXsPlaceInCharactersAndItsToken) {
    std::vector<std::pair<std::size_t, std::string>> tokens;
    ScanTokensPlainly("é0x12 x 3 X", [&](std::size_t at, std::string_view token) {
        tokens.emplace_back(at, std::string(token));
    });
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {2, "12"}, {6, "123"}, {10, "123"}};
    EXPECT_EQ(tokens, expected);
}

TEST(ShownText, AppendsAFullStopAfterACharacterAboveIt) {
    EXPECT_EQ(ShownText("'$' is not a valid integer value"), "'$' is not a valid integer value.");
    EXPECT_EQ(ShownText("ends in a stop."), "ends in a stop.");
    EXPECT_EQ(ShownText("(0 to 255)"), "(0 to 255)");
    EXPECT_EQ(ShownText("I/O error 7"), "I/O error 7.");
    EXPECT_EQ(ShownText("path/"), "path/.");
    EXPECT_EQ(ShownText("-"), "-");
    EXPECT_EQ(ShownText("é"), "é.");
    EXPECT_EQ(ShownText(""), "");
}

} // namespace
} // namespace bitremap
