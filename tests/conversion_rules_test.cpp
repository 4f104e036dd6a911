// SPDX-License-Identifier: MIT
// The conversion's rules: the reading of an integer, the mask of a position, the remapping of one
// value and the conversion of a line, with the edges of the text (UTF-8 after an x, a token that
// grows), each checked along every path of the conversion.
#include "conversion/conversion.h"
#include "conversion/utf8.h"
#include "tests/support/conversion_checks.h"
#include "tests/support/tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace bitremap {
namespace {

// --- Integer reading ---------------------------------------------------------------------------

struct ValidInteger {
    const char* text;
    std::int32_t value;
};

void PrintTo(const ValidInteger& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.text));
}

class ReadIntegerValid : public ::testing::TestWithParam<ValidInteger> {};

TEST_P(ReadIntegerValid, ReadsTheValue) {
    EXPECT_EQ(ReadInteger(GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ReadIntegerValid,
    ::testing::Values(
        ValidInteger{"0", 0}, ValidInteger{"7", 7}, ValidInteger{"012", 12},
        ValidInteger{"-25", -25}, ValidInteger{"+3", 3}, ValidInteger{" 3", 3},
        ValidInteger{"   -4", -4}, ValidInteger{"-0", 0}, ValidInteger{"2147483647", 2147483647},
        ValidInteger{"-2147483648", -2147483647 - 1}, ValidInteger{"00000000000000000000042", 42},
        ValidInteger{"x3", 3}, ValidInteger{"X3", 3}, ValidInteger{"$3", 3}, ValidInteger{"0x3", 3},
        ValidInteger{"0X3", 3}, ValidInteger{"+x3", 3}, ValidInteger{"-$FF", -255},
        ValidInteger{"-0x5", -5}, ValidInteger{"$aB", 0xAB}, ValidInteger{"$7FFFFFFF", 2147483647},
        ValidInteger{"$FFFFFFFF", -1}, ValidInteger{"$80000000", -2147483647 - 1},
        ValidInteger{"-$80000000", -2147483647 - 1}, ValidInteger{"-$FFFFFFFF", 1},
        ValidInteger{"$00000000000FFFFFFFF", -1}, ValidInteger{" $10", 16}, ValidInteger{"0x0", 0},
        ValidInteger{"$A", 10}, ValidInteger{"0x10", 16}));

class ReadIntegerInvalid : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadIntegerInvalid, FailsWithTheWholeText) {
    const std::string text = GetParam();
    EXPECT_THAT([&] { ReadInteger(text); }, FailsWith(InvalidText(text)));
}

INSTANTIATE_TEST_SUITE_P(Forms, ReadIntegerInvalid,
                         ::testing::Values("", " ", "   ", "-", "+", "- 5", "--5", "+-5", "3 ",
                                           "\t3", "3\t", "x", "0x", "$", "-$", "x 3", "0x 3", "$G1",
                                           "1a", "12x", "00x5", "2147483648", "-2147483649",
                                           "99999999999999999999", "$100000000", "$FFFFFFFFF",
                                           "0xx1", "$-1", "1.0", "١"));

TEST(ReadInteger, ErrorTextKeepsLeadingBlanksAndOtherCharactersAsPassedIn) {
    EXPECT_THAT([] { ReadInteger("  7 "); }, FailsWith(InvalidText("  7 ")));
    EXPECT_THAT([] { ReadInteger("ж"); }, FailsWith(InvalidText("ж")));
}

// --- Masks -------------------------------------------------------------------------------------

struct MaskCase {
    const char* entry;
    std::uint8_t mask;
};

void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.entry));
}

class PositionMaskCases : public ::testing::TestWithParam<MaskCase> {};

TEST_P(PositionMaskCases, TakesThePositionModulo32) {
    EXPECT_EQ(PositionMask(GetParam().entry), GetParam().mask) << GetParam().entry;
}

INSTANTIATE_TEST_SUITE_P(Positions, PositionMaskCases,
                         ::testing::Values(MaskCase{"0", 0x01}, MaskCase{"1", 0x02},
                                           MaskCase{"7", 0x80}, MaskCase{"8", 0x00},
                                           MaskCase{"31", 0x00}, MaskCase{"32", 0x01},
                                           MaskCase{"33", 0x02}, MaskCase{"40", 0x00},
                                           MaskCase{"-1", 0x00}, MaskCase{"-32", 0x01},
                                           MaskCase{"-25", 0x80}, MaskCase{"x3", 0x08},
                                           MaskCase{"-2147483648", 0x01}));

TEST(PositionMask, FailsLikeTheIntegerReading) {
    EXPECT_THAT([] { PositionMask("3 "); }, FailsWith(InvalidText("3 ")));
    EXPECT_THAT([] { PositionMask(""); }, FailsWith(InvalidText("")));
}

// --- Remapping one value -----------------------------------------------------------------------

struct RemapCase {
    const char* digits;
    const char* result;
};

void PrintTo(const RemapCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.digits));
}

class RemapDefault : public ::testing::TestWithParam<RemapCase> {};
class RemapReversed : public ::testing::TestWithParam<RemapCase> {};

TEST_P(RemapDefault, KeepsEveryBit) {
    EXPECT_EQ(RemapByte(GetParam().digits, MappingTable{}), GetParam().result);
}

TEST_P(RemapReversed, MirrorsTheBits) {
    EXPECT_EQ(RemapByte(GetParam().digits, ReversedTable()), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Values, RemapDefault,
                         ::testing::Values(RemapCase{"01", "0x1"}, RemapCase{"54", "0x54"},
                                           RemapCase{"ff", "0xFF"}, RemapCase{"0", "0x0"},
                                           RemapCase{"123", "0x23"}, RemapCase{"a", "0xA"},
                                           RemapCase{"00000000000010", "0x10"},
                                           RemapCase{"12345678", "0x78"}));

INSTANTIATE_TEST_SUITE_P(Values, RemapReversed,
                         ::testing::Values(RemapCase{"01", "0x80"}, RemapCase{"54", "0x2A"},
                                           RemapCase{"3", "0xC0"}, RemapCase{"aB", "0xD5"},
                                           RemapCase{"ff", "0xFF"}, RemapCase{"0", "0x0"}));

struct TableCase {
    const char* name;
    std::size_t row;
    const char* source;
    const char* destination;
    const char* digits;
    const char* result;
};

void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

class RemapChangedRow : public ::testing::TestWithParam<TableCase> {};

TEST_P(RemapChangedRow, Gives) {
    const TableCase& c = GetParam();
    MappingTable table;
    table.rows[c.row] = {c.source, c.destination};
    EXPECT_EQ(RemapByte(c.digits, table), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RemapChangedRow,
    ::testing::Values(
        // A source of 8 has no bit, so its test always holds and its destination bit is set.
        TableCase{"SourceEightAlwaysSets", 0, "8", "0", "00", "0x1"},
        TableCase{"SourceEightKeepsOthers", 0, "8", "0", "FE", "0xFF"},
        // A destination of 8 has no bit: bit 0 is dropped.
        TableCase{"DestinationEightDropsBit", 0, "0", "8", "01", "0x0"},
        TableCase{"DestinationEightDropsOnlyItsBit", 0, "0", "8", "FF", "0xFE"},
        TableCase{"Source32IsZero", 0, "32", "0", "01", "0x1"},
        TableCase{"Source32IsZeroNotSet", 0, "32", "0", "FE", "0xFE"},
        TableCase{"SourceMinus32IsZero", 0, "-32", "0", "01", "0x1"},
        TableCase{"SourceMinus32IsZeroNotSet", 0, "-32", "0", "FE", "0xFE"},
        // Two rows onto bit 7: their bits are ORed.
        TableCase{"ManyToOne", 0, "0", "7", "01", "0x80"},
        TableCase{"ManyToOneBoth", 0, "0", "7", "81", "0x80"},
        TableCase{"BlankAndPrefixedEntries", 3, " x3", "$3", "08", "0x8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RemapByte, BadTextsFailInRowOrderSourceThenValueThenDestination) {
    struct Case {
        const char* name;
        std::size_t row;
        const char* source;
        const char* destination;
        const char* digits;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"empty digits", 1, "1", "1", "", InvalidText("$")},
        {"digit beyond F", 1, "1", "1", "G1", InvalidText("$G1")},
        {"nine significant digits", 1, "1", "1", "123456789", InvalidText("$123456789")},
        {"row a source before the value", 0, "", "0", "", InvalidText("")},
        {"value before row b source", 1, "x", "1", "", InvalidText("$")},
        {"row b source for every value", 1, "3 ", "1", "00", InvalidText("3 ")},
        {"destination when its test holds", 2, "2", "q", "04", InvalidText("q")},
        {"source of 8 always reads its destination", 5, "8", "", "00", InvalidText("")},
    };
    for (const Case& c : cases) {
        MappingTable table;
        table.rows[c.row] = {c.source, c.destination};
        EXPECT_THAT([&] { RemapByte(c.digits, table); }, FailsWith(c.error)) << c.name;
    }
}

TEST(RemapByte, DestinationIsNotReadWhenItsTestFails) {
    MappingTable table;
    table.rows[2].destination = "not a number";
    EXPECT_EQ(RemapByte("FB", table), "0xFB");
}

TEST(RemapByte, EarlierRowFailsFirst) {
    MappingTable table;
    table.rows[4].source = "four";
    table.rows[6].source = "six";
    EXPECT_THAT([&] { RemapByte("00", table); }, FailsWith(InvalidText("four")));
}

// --- Converting a line -------------------------------------------------------------------------

struct LineCase {
    const char* input;
    const char* output;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.input));
}

class ConvertDefault : public ::testing::TestWithParam<LineCase> {};
class ConvertReversed : public ::testing::TestWithParam<LineCase> {};

TEST_P(ConvertDefault, Gives) {
    EXPECT_EQ(ConvertText(GetParam().input, MappingTable{}), GetParam().output) << GetParam().input;
}

TEST_P(ConvertReversed, Gives) {
    EXPECT_EQ(ConvertText(GetParam().input, ReversedTable()), GetParam().output)
        << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConvertDefault,
    ::testing::Values(
        LineCase{"", ""}, LineCase{"12 34", ""}, LineCase{"0x01, 0x54 0x3", "0x1, 0x54, 0x3, "},
        LineCase{"0x123", "0x12, "}, LineCase{"0x12 x", "0x12, 0x12, "},
        LineCase{"0x12 x 3", "0x12, 0x23, "}, LineCase{"0xx1", "0x1, 0x1, "},
        LineCase{"box 0x1", "0x0, 0x1, "}, LineCase{"x1x2X3", "0x1, 0x2, 0x3, "},
        LineCase{"0x12 x 3 x 4 x 5 x 6 x 7 x 8", "0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78, "},
        // Appended digits count once the token has a non-zero one: eight of them still read.
        LineCase{"0x1 x 0 x 0 x 0 x 0 x 0 x 0 x 0", "0x1, 0x10, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, "},
        // A token of leading zeros stays valid however long it grows.
        LineCase{"x0 x 0 x 0 x 0 x 0 x 0 x 0 x 0 x 0 x 0 x 5",
                 "0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x5, "},
        // A character outside ASCII is one position: "é" is c1, so "1" is c2.
        LineCase{"x\xC3\xA9"
                 "1",
                 "0x1, "},
        LineCase{"x\xE2\x82\xAC"
                 "1",
                 "0x1, "},
        LineCase{"x\xF0\x9F\x98\x80"
                 "1",
                 "0x1, "},
        // Bytes that are not UTF-8 are one character each: "1" is two positions on.
        LineCase{"x\xC3"
                 "1",
                 "0x1, "},
        LineCase{"x5 x\xE2\x82"
                 "1",
                 "0x5, 0x5, "},
        LineCase{"x5 x\xFF\xFF"
                 "1",
                 "0x5, 0x5, "},
        // Cyrillic х (U+0445) is no "x".
        LineCase{"0\xD1\x85"
                 "01",
                 ""},
        // Trailing "x" at the very end sees no character after it.
        LineCase{"0x7 0x", "0x7, 0x7, "}));

INSTANTIATE_TEST_SUITE_P(Lines, ConvertReversed,
                         ::testing::Values(LineCase{"0x01, 0x54 0x3", "0x80, 0x2A, 0xC0, "},
                                           LineCase{"0xff 0x00 0XaB", "0xFF, 0x0, 0xD5, "},
                                           LineCase{"{0x01,0x02,0x04,0x08}",
                                                    "0x80, 0x40, 0x20, 0x10, "}));

TEST(ConvertText, FailuresEndTheRunWithTheFirstError) {
    struct Case {
        const char* input;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"x", InvalidText("$")},
        {"0x", InvalidText("$")},
        {"0xG1", InvalidText("$G1")},
        {"0x1 0xh", InvalidText("$h")},
        {"0x12 x 3 x 4 x 5 x 6 x 7 x 8 x 9", InvalidText("$123456789")},
        {"0x12 x 3 x 4 x 5 x 6 x 7 x 8 x 9 0x01", InvalidText("$123456789")},
        {"0x5 0xG 0x6", InvalidText("$G")},
        {"0xG 0x5 x 1", InvalidText("$G")},
        {"0x1 x\xD0\x96G", InvalidText("$1G")},
        {"0x1 x 0 x 0 x 0 x 0 x 0 x 0 x 0 x 0", InvalidText("$100000000")},
    };
    for (const Case& c : cases)
        EXPECT_THAT([&] { ConvertText(c.input, MappingTable{}); }, FailsWith(c.error)) << c.input;
}

TEST(ConvertText, TableIsReadOnlyWhenThereIsAValue) {
    MappingTable table;
    table.rows[0].source = "";
    table.rows[7].destination = "bad";
    EXPECT_EQ(ConvertText("12 34, no value here", table), "");
    EXPECT_THAT([&] { ConvertText("x", table); }, FailsWith(InvalidText("")));
}

TEST(ConvertText, ABadSourceFailsAtTheFirstValueAfterEarlierTexts) {
    MappingTable table;
    table.rows[1].source = "";
    EXPECT_THAT([&] { ConvertText("0x5", table); }, FailsWith(InvalidText("")));
    EXPECT_THAT([&] { ConvertText("x", table); }, FailsWith(InvalidText("$")));
}

TEST(ConvertText, ABadDestinationFailsOnlyForValuesThatReachIt) {
    MappingTable table;
    table.rows[3].destination = "3 ";
    EXPECT_EQ(ConvertText("0x01 0x77", table), "0x1, 0x77, ");
    EXPECT_THAT([&] { ConvertText("0x01 0x08 0x02", table); }, FailsWith(InvalidText("3 ")));
}

TEST(ConvertText, EmptyTableFailsForAnyValue) {
    MappingTable table;
    for (MappingRow& row : table.rows)
        row = {"", ""};
    EXPECT_EQ(ConvertText("no values", table), "");
    EXPECT_THAT([&] { ConvertText("0x5", table); }, FailsWith(InvalidText("")));
}

TEST(ConvertText, NulCharactersAreOrdinaryCharacters) {
    const std::string input("0x1\0"
                            "0x\0"
                            "2 x",
                            10);
    EXPECT_EQ(ConvertText(input, MappingTable{}), "0x1, 0x12, 0x12, ");
}

// The error display takes every error of the program as an Error and shows its message.
TEST(InvalidIntegerError, IsAnErrorWhoseMessageKeepsTheTextPastAZeroCharacter) {
    const std::string text = std::string("1") + '\0' + "2";
    EXPECT_EQ(InvalidIntegerError(text).message(), "'" + text + "' is not a valid integer value");
    EXPECT_THAT([&] { ReadInteger(text); },
                ::testing::Throws<Error>(::testing::Property(
                    &Error::message, "'" + text + "' is not a valid integer value")));
    EXPECT_THAT([&] { ReadInteger(text); },
                ::testing::ThrowsMessage<Error>(::testing::StrEq("'1")));
}

TEST(ConvertText, LongLineIsConvertedWhole) {
    std::string input;
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        input += "0x01, 0x54 ";
        expected += "0x80, 0x2A, ";
    }
    EXPECT_EQ(ConvertText(input, ReversedTable()), expected);
}

// --- Edges of the text ------------------------------------------------------------------------

// The dev and asan builds check every index into a string or view, so that a reading that looks
// one character past the end stops the test.
TEST(ReadInteger, ReadsNothingPastTheEnd) {
    EXPECT_THAT([] { ReadInteger("+"); }, FailsWith(InvalidText("+")));
    EXPECT_EQ(ReadInteger("0"), 0);
    EXPECT_EQ(ReadInteger("x1"), 1);
    EXPECT_THAT([] { ReadInteger("0x"); }, FailsWith(InvalidText("0x")));
}

TEST(ConvertText, ReadsNothingPastTheEnd) {
    EXPECT_EQ(ConvertOnEveryPath("x1", MappingTable{}), "0x1, ");
    EXPECT_EQ(ConvertOnEveryPath("x1x", MappingTable{}), "0x1, 0x1, ");
    EXPECT_EQ(ConvertOnEveryPath("x", MappingTable{}), "error: " + InvalidText("$"));
}

// A character after an "x" that is not a digit is c1, and the character after it c2: a
// well-formed UTF-8 sequence is one character, so the "1" after it is c2 and is appended to the
// token "5"; any other byte is a character of its own, so c2 is the byte after it, which is no
// digit, and the token stays "5".
TEST(ConvertText, Utf8SequencesAfterAnXAreOneCharacterOnlyWhenWellFormed) {
    struct Case {
        const char* sequence;
        bool oneCharacter;
    };
    const std::vector<Case> cases = {
        {"\xC2\x80", true},          // the first two-byte character
        {"\xDF\xBF", true},          // the last two-byte character
        {"\xC0\x80", false},         // overlong
        {"\xC1\xBF", false},         // overlong
        {"\xC2\xC0", false},         // no continuation byte
        {"\xE0\xA0\x80", true},      // the first three-byte character
        {"\xE0\x9F\xBF", false},     // overlong
        {"\xE1\x80\x80", true},      //
        {"\xEC\xBF\xBF", true},      //
        {"\xED\x80\x80", true},      //
        {"\xED\x9F\xBF", true},      // the last character before the surrogates
        {"\xED\xA0\x80", false},     // the first surrogate
        {"\xED\xBF\xBF", false},     // the last surrogate
        {"\xEE\x80\x80", true},      // the first character after them
        {"\xEF\xBF\xBF", true},      // the last three-byte character
        {"\xE1\x80\x7F", false},     // the third byte is no continuation byte
        {"\xF0\x90\x80\x80", true},  // the first four-byte character
        {"\xF0\x8F\xBF\xBF", false}, // overlong
        {"\xF1\x80\x80\x80", true},  //
        {"\xF3\xBF\xBF\xBF", true},  //
        {"\xF4\x80\x80\x80", true},  //
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF, the last character there is
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xF5\x80\x80\x80", false}, // no lead byte
        {"\xF1\x80\x80\xC0", false}, // the fourth byte is no continuation byte
        {"\x80\x80", false},         // a continuation byte alone
        {"\xBF\xBF", false},         //
        {"\xFE\x80", false},         //
        {"\xFF\x80", false},         //
    };
    for (const Case& c : cases) {
        const std::string input = std::string("x5 x") + c.sequence + "1";
        EXPECT_EQ(ConvertOnEveryPath(input, MappingTable{}),
                  c.oneCharacter ? "0x5, 0x51, " : "0x5, 0x5, ")
            << ::testing::PrintToString(input);
    }
}

// UTF-8 at the edges of every byte range: the lead bytes, the second byte's special ranges after
// E0, ED, F0 and F4, and 0x7F and 0xC0 on either side of the continuation bytes at every place
// of a sequence. Each with the length of the sequence it starts, 0 for none.
struct Utf8Case {
    const char* bytes;
    std::size_t length;
};

const std::vector<Utf8Case> kUtf8Edges = {
    {"\x7F", 1},
    {"\xC2\x7F", 0},
    {"\xC2\x80", 2},
    {"\xDF\xBF", 2},
    {"\xDF\xC0", 0},
    {"\xE0\x9F\xBF", 0},
    {"\xE0\xA0\x80", 3},
    {"\xE0\xBF\xBF", 3},
    {"\xE0\xC0\x80", 0},
    {"\xE1\x7F\x80", 0},
    {"\xE1\x80\x80", 3},
    {"\xE1\xC0\x80", 0},
    {"\xE1\x80\x7F", 0},
    {"\xE1\x80\xC0", 0},
    {"\xEC\x7F\xBF", 0},
    {"\xEC\xBF\xBF", 3},
    {"\xEC\xC0\xBF", 0},
    {"\xEC\xBF\x7F", 0},
    {"\xEC\xBF\xC0", 0},
    {"\xED\x7F\x80", 0},
    {"\xED\x80\x80", 3},
    {"\xED\x9F\xBF", 3},
    {"\xED\xA0\x80", 0},
    {"\xEE\x7F\x80", 0},
    {"\xEF\xBF\xBF", 3},
    {"\xEF\xC0\xBF", 0},
    {"\xF0\x8F\xBF\xBF", 0},
    {"\xF0\x90\x80\x80", 4},
    {"\xF0\xBF\xBF\xBF", 4},
    {"\xF0\xC0\x80\x80", 0},
    {"\xF1\x7F\x80\x80", 0},
    {"\xF1\x80\x80\x80", 4},
    {"\xF1\x80\x7F\x80", 0},
    {"\xF1\x80\xC0\x80", 0},
    {"\xF1\x80\x80\x7F", 0},
    {"\xF3\xBF\xBF\xBF", 4},
    {"\xF3\xC0\xBF\xBF", 0},
    {"\xF4\x7F\x80\x80", 0},
    {"\xF4\x80\x80\x80", 4},
    {"\xF4\x8F\xBF\xBF", 4},
    {"\xF4\x90\x80\x80", 0},
};

TEST(Utf8SequenceLength, IsTheLengthOfTheSequenceAtTheEdgesOfEachByteRange) {
    for (const Utf8Case& c : kUtf8Edges)
        EXPECT_EQ(Utf8SequenceLength(std::string(c.bytes) + "1"), c.length)
            << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Utf8SequenceLength(""), 0u);
}

// A byte that no sequence starts with gives 0 whatever follows it; every ASCII byte is one.
TEST(Utf8SequenceLength, IsZeroForEveryByteThatLeadsNoSequence) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        const bool ascii = byte < 0x80;
        const bool lead = byte >= 0xC2 && byte <= 0xF4;
        if (lead)
            continue;
        const std::string text = std::string(1, static_cast<char>(byte)) + "\x80\x80\x80";
        EXPECT_EQ(Utf8SequenceLength(text), ascii ? 1u : 0u) << byte;
    }
}

// The same edges right after an "x": a well-formed sequence is c1 and the "1" after it c2, which
// joins the token "5"; otherwise c1 is the first byte alone and c2 the next, no digit.
TEST(ConvertText, TheCharacterAfterAnXEndsWhereItsUtf8SequenceDoes) {
    for (const Utf8Case& c : kUtf8Edges) {
        const std::string input = std::string("x5 x") + c.bytes + "1";
        const bool oneCharacter = c.length == std::string_view(c.bytes).size();
        EXPECT_EQ(ConvertOnEveryPath(input, MappingTable{}),
                  oneCharacter ? "0x5, 0x51, " : "0x5, 0x5, ")
            << ::testing::PrintToString(input);
    }
}

TEST(ConvertText, TruncatedSequencesAtTheEndOfTheLineAreCharactersOfTheirOwn) {
    for (const char* rest : {"\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xF4\x8F\xBF"}) {
        const std::string input = std::string("x5 x") + rest;
        EXPECT_EQ(ConvertOnEveryPath(input, MappingTable{}), "0x5, 0x5, ")
            << ::testing::PrintToString(input);
    }
}

// A value holds eight significant hexadecimal digits and no more, however its digits came.
TEST(ConvertText, ATokenGrowsToEightSignificantDigitsAndFailsAtNine) {
    EXPECT_EQ(ConvertOnEveryPath("xFF x F x F x F x F x F x 0", MappingTable{}),
              "0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, ");
    EXPECT_EQ(ConvertOnEveryPath("xFF x F x F x F x F x F x 0 x 1", MappingTable{}),
              "error: " + InvalidText("$FFFFFFF01"));
}

// The token at 2^32 as it grows digit by digit: eight significant digits read, the ninth fails,
// and leading zeros do not count.
TEST(ConvertText, AGrownTokenReadsUpTo32BitsAndFailsAt2To32) {
    struct Case {
        const char* line;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"xFF x F x F x F x F x F", "0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, "},
        {"x10 x 0 x 0 x 0 x 0 x 0 x 0", "0x10, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, "},
        {"x10 x 0 x 0 x 0 x 0 x 0 x 0 x 0", "error: " + InvalidText("$100000000")},
        {"x00 x F x F x F x F x F x F x F x F",
         "0x0, 0xF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, "},
        {"x0F x F x F x F x F x F x F x F x F", "error: " + InvalidText("$0FFFFFFFFF")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertOnEveryPath(c.line, MappingTable{}), c.output) << c.line;
}

} // namespace
} // namespace bitremap
