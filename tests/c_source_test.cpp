// SPDX-License-Identifier: MIT
#include "c_source/c_source.h"
#include "c_source/integer_literal.h"
#include "c_source/internal/hex_stride.h"
#include "tests/support/files.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bitremap {
namespace {

// --- Which numbers are values ------------------------------------------------------------------

struct Fragment {
    const char* what;
    std::string text;
    // Each value found, written in upper-case hexadecimal without leading zeros and followed by ",
    // ", the last one included, so 0x01 becomes "0x1, ". An empty string means that the text holds
    // no byte values and yet reads without an error.
    std::string items;
};

// Each row pins one rule of what counts as a value. Literals are listed one by one and no
// expression is worked out: {5-1, FOO - 2} gives 5, 1 and 2. Whether a number outside an
// initializer counts depends on what stands before it: "int x = 1; 0x02" gives 0x2, while "void
// f() {}" and then 0x02 gives nothing. A change to the reader that alters a row changes which
// numbers of a user's file are taken.
const std::vector<Fragment> kFragments = {
    {"a bare list", "0x3E, 0x51, 0x49, 0x45, 0x3E,", "0x3E, 0x51, 0x49, 0x45, 0x3E, "},
    {"a bare list in braces", "{0x01,0x54,0x03}", "0x1, 0x54, 0x3, "},
    {"zero as the program writes it", "0x00, 0, 00, 0b0", "0x0, 0x0, 0x0, 0x0, "},
    {"an empty text", "", ""},
    {"only a comment", "// 0x12", ""},
    {"a line comment with x's", "0x3E, 0x51, // char 0x30 \"0\", 5x8\n0x12", "0x3E, 0x51, 0x12, "},
    {"a block comment across lines", "0x01, /* 0x02\n 0x03 */ 0x04", "0x1, 0x4, "},
    {"a block comment ended by **/", "/* 0x02 **/ 0x04 /***/ 0x05", "0x4, 0x5, "},
    {"a string holding 0x12", "0x01, \"0x12\", 0x02", "0x1, 0x2, "},
    {"an escaped quote in a string", "\"a\\\"0x12\" 0x05", "0x5, "},
    {"character literals", "0x01, '0', '\\x12', '\\'', 0x02", "0x1, 0x2, "},
    {"a line comment continued by a splice", "// comment \\\n0x12\n0x34", "0x34, "},
    {"a splice inside a literal", "0x1\\\n2", "0x12, "},
    {"a splice with CR LF inside a literal", "0x1\\\r\n2", "0x12, "},
    {"a splice between / and *", "0x01 /\\\n* 0x02 */ 0x03", "0x1, 0x3, "},
    {"a #define line", "#define WIDTH 5\n0x12", "0x12, "},
    {"a #define continued by a splice", "#define X 0x01, \\\n 0x02\n0x03", "0x3, "},
    {"a #define with a comment across lines", "#define X 1 /* 0x02\n */ 0x03\n0x04", "0x4, "},
    {"a # after a comment starts a directive", "/* c */ #define X 0x55\n0x66", "0x66, "},
    {"a # inside a line is no directive", "0x01 # 0x02", "0x1, 0x2, "},
    {"an apostrophe in #error", "#error don't\n0x07", "0x7, "},
    {"#include lines", "#include <avr/pgmspace.h>\n#include \"font.h\"\n0x7E", "0x7E, "},
    {"conditional sections are all read", "#if 0\n0x01\n#else\n0x02\n#endif", "0x1, 0x2, "},
    {"sizes", "const uint8_t font5x8[5*96] = { 0x00, 0x3E };", "0x0, 0x3E, "},
    {"a table of glyph structs",
     "const GFXglyph glyphs[] PROGMEM = {{0, 5, 8, 6, 0, -7}};\nconst uint8_t bitmaps[] = {0xAA};",
     "0xAA, "},
    {"an int and a uint16_t array", "static const int widths[] = {300, -1}; uint16_t w[] = {0x12};",
     ""},
    {"unsigned char with PROGMEM", "static const unsigned char PROGMEM font[] = {0x01};", "0x1, "},
    {"char, with its character literals skipped", "const char data[] = {0x41, 'b', 66};",
     "0x41, 0x42, "},
    {"signed char", "const signed char s[] = {-1, 5};", ""},
    {"int8_t", "const int8_t s[] = {-1, 5};", ""},
    {"byte, u8, BYTE and UINT8", "byte a[] = {1}; u8 b[] = {2}; BYTE c[] = {3}; UINT8 d[] = {4};",
     "0x1, 0x2, 0x3, 0x4, "},
    {"std::uint8_t", "static constexpr std::uint8_t a[] = {9};", "0x9, "},
    {"a library's byte type", "const u8g_fntpgm_uint8_t f[] U8G_SECTION(\".progmem\") = {5};",
     "0x5, "},
    {"an attribute with a number", "const uint8_t __attribute__((aligned(4))) f[] = {1, 2};",
     "0x1, 0x2, "},
    {"a byte type only in a size", "uint16_t t[sizeof(uint8_t) * 2] = {1, 2};", ""},
    {"an array of pointers", "const uint8_t *const fonts[] = {font1, 0};", ""},
    {"a scalar byte", "const uint8_t width = 5;", ""},
    {"a string initializer", "const uint8_t font[] = \"\\x12\";", ""},
    {"two dimensions", "const uint8_t f[2][2] = {{1,2},{3,4}};", "0x1, 0x2, 0x3, 0x4, "},
    {"designators", "uint8_t a[4] = {[2] = 0x10, [3] = 0x20};", "0x10, 0x20, "},
    {"identifiers in an initializer", "uint8_t a[] = {0x01, FOO, (uint8_t)0x02};", "0x1, 0x2, "},
    {"identifiers in a bare list", "0x01, FOO, 0x02", "0x1, 0x2, "},
    {"a binary minus", "uint8_t a[] = {5-1, FOO - 2};", "0x5, 0x1, 0x2, "},
    {"a plus sign", "{+5}", "0x5, "},
    {"every base and suffix", "{0b101, 017, 255, 0x1'F, 1u, 2UL, 3llu, 4LLU, 5lu, 0B11}",
     "0x5, 0xF, 0xFF, 0x1F, 0x1, 0x2, 0x3, 0x4, 0x5, 0x3, "},
    {"a digit separator or a character literal", "{0x12,'3', 1'0}", "0x12, 0xA, "},
    {"a raw string", "R\"x(0x12 )\" 0x34)x\" 0x56", "0x56, "},
    {"a raw string with a prefix, across lines", "u8R\"(0x12\n\\\n0x13)\" 0x56", "0x56, "},
    {"prefixed literals", "u8\"0x12\" L'x' U\"0x13\" u'a' 0x14", "0x14, "},
    {"an identifier before a string", "FOO\"0x12\" 0x14", ""},
    {"a function body", "void f() { int x = 5; } const uint8_t a[] = {7};", "0x7, "},
    {"a byte array in a function", "void f(int n) { static const uint8_t a[] = {0x09}; g(3); }",
     "0x9, "},
    {"a compound statement", "void f() { { 5; } }", ""},
    {"an enum with a byte base", "enum E : uint8_t { A = 0x12 }; 0x34", "0x34, "},
    {"a struct before its array", "struct { uint8_t w; } g[] = {{1}}; 0x02", "0x2, "},
    {"several declarators", "const uint8_t a[] = {1}, b[2] = {2}, *p = 0, c = 3;", "0x1, 0x2, "},
    {"brace initialization", "constexpr uint8_t a[] {0x05};", "0x5, "},
    {"std::array is not read", "std::array<uint8_t, 2> a = {1, 2};", ""},
    {"a statement that declares nothing after one that does", "int x = 1; 0x02", "0x2, "},
    {"numbers after a body", "void f() {}\n0x02", ""},
    {"a lone CR ends a line comment", "// c\r0x12", "0x12, "},
    {"CR LF ends a directive", "#define A 1\r\n0x12", "0x12, "},
    {"a floating constant outside", "double d = 1.5e+3; 0x12", "0x12, "},
    {"an exponent's sign in a skipped number", "int a[] = {1e+5 - 1}; x = 1e-{2};", ""},
    {"UTF-8 in comments and identifiers", "/* é */ uint8_t шрифт[] = {0x01};", "0x1, "},
    // Runs of values, comments and line ends in an initializer, which are read in larger steps.
    {"lines of an initializer", "uint8_t a[] = {\n  0x01, // 0x09\n  0x02,0x0A,\t0x0b\n};",
     "0x1, 0x2, 0xA, 0xB, "},
    {"a directive after a line of values", "uint8_t a[] = {\n#if X\n 0x01,\n#endif\n 0x02};",
     "0x1, 0x2, "},
    {"a minus after a value", "uint8_t a[] = {0x05 -1, 0x04- 0x01};", "0x5, 0x1, 0x4, 0x1, "},
    {"a $ after a number", "uint8_t a[] = {0x01$, 2$};", "0x1, 0x2, "},
    {"a splice after a comment's start", "uint8_t a[] = {0x01, /*\\\n/ 0x02 */ 0x03};",
     "0x1, 0x3, "},
    {"values that are no run's", "uint8_t a[] = {0x1F, 0x2'0, 0x3\\\n4, 0x5u, 0x6};",
     "0x1F, 0x20, 0x34, 0x5, 0x6, "},
};

TEST(ByteValuesAsItems, FindsTheValuesOfEachFragment) {
    // EXPECT lets the remaining rows run after a mismatch, and the row's what tells which one
    // failed.
    for (const Fragment& fragment : kFragments)
        EXPECT_EQ(ByteValuesAsItems(fragment.text), fragment.items) << fragment.what;
}

// --- Faults ------------------------------------------------------------------------------------

struct Fault {
    std::string text;
    std::uint64_t line;
    std::uint64_t column;
    std::string reason;
};

// Each text gives one error, the first in it: {255, 0400, 0b100000000} names 0400 only. In {1,
// 256} the brace is column 1 and 256 starts at column 5. A negative number is placed at its minus
// sign, and even -0 is refused. A raw string is placed at its quote, one column after the R. An
// apostrophe that no digit follows, as in {0x12'}, starts a character literal instead of
// separating digits.
const std::vector<Fault> kFaults = {
    {"0x100", 1, 1, "0x100 is not a byte value (0 to 255)."},
    {"{1, 256}", 1, 5, "256 is not a byte value (0 to 255)."},
    {"{255, 0400, 0b100000000}", 1, 7, "0400 is not a byte value (0 to 255)."},
    {"uint8_t a[] = {1, -1};", 1, 19, "-1 is not a byte value (0 to 255)."},
    {"{1, - /* */ 2}", 1, 5, "-2 is not a byte value (0 to 255)."},
    {"{-0}", 1, 2, "-0 is not a byte value (0 to 255)."},
    {"{(-1)}", 1, 3, "-1 is not a byte value (0 to 255)."},
    {"{0x}", 1, 2, "'0x' is not a valid integer literal."},
    {"{1.5}", 1, 2, "'1.5' is not a valid integer literal."},
    {"{09}", 1, 2, "'09' is not a valid integer literal."},
    {"{5x8}", 1, 2, "'5x8' is not a valid integer literal."},
    {"{.5}", 1, 2, "'.5' is not a valid integer literal."},
    {"{0x1e+5}", 1, 2, "'0x1e+5' is not a valid integer literal."},
    {"{1lul}", 1, 2, "'1lul' is not a valid integer literal."},
    {"{0x'1}", 1, 2, "'0x'1' is not a valid integer literal."},
    {"{0x1\\\n00}", 1, 2, "0x100 is not a byte value (0 to 255)."},
    {"0x01,\n/* open", 2, 1, "this comment is not closed: '*/' is missing."},
    {"0x01\n  \"abc", 2, 3, "this string literal is not closed on its line."},
    {"\"abc\ndef\"", 1, 1, "this string literal is not closed on its line."},
    {"0x01, 'a", 1, 7, "this character literal is not closed on its line."},
    {"'\\'", 1, 1, "this character literal is not closed on its line."},
    {"{0x12'}", 1, 6, "this character literal is not closed on its line."},
    {"R\"x(abc", 1, 2, "this raw string literal is not closed: ')x\"' is missing."},
    {"R\"x y(abc)x y\"", 1, 2, "this raw string literal has no valid delimiter."},
    {"R\"12345678901234567(a)12345678901234567\"", 1, 2,
     "this raw string literal has no valid delimiter."},
    {"x = {1, {2}", 1, 5, "this '{' is not closed: '}' is missing."},
    {"void f() {\n  int a[] = {1};\n", 1, 10, "this '{' is not closed: '}' is missing."},
    {"1, 2}", 1, 5, "this '}' closes no '{'."},
    {"void f() { } }", 1, 14, "this '}' closes no '{'."},
    {"{" + std::string(257, '1') + "}", 1, 2, "this number is longer than 256 characters."},
    // Columns count characters, not bytes; a byte that is no UTF-8 counts as one.
    {"/* é → */ {1, 256}", 1, 15, "256 is not a byte value (0 to 255)."},
    {"/*\xff\xe2\x82*/ {256}", 1, 10, "256 is not a byte value (0 to 255)."},
    // Lines end at LF, CR LF and a lone CR, and a splice ends one as well.
    {"0x1\r\n0x2\r0x3\n0x100", 4, 1, "0x100 is not a byte value (0 to 255)."},
    {"0x01, \\\n 256", 2, 2, "256 is not a byte value (0 to 255)."},
    // The same in an initializer's runs of values.
    {"uint8_t a[] = {\n  0x01, // c\n  0x02, 0x100 };", 3, 9,
     "0x100 is not a byte value (0 to 255)."},
    {"uint8_t a[] = {\r\n 0x01,\r\n 0x1FF};", 3, 2, "0x1FF is not a byte value (0 to 255)."},
    {"uint8_t a[] = { /* é */ 0x01, 256 };", 1, 31, "256 is not a byte value (0 to 255)."},
    {"uint8_t a[] = {// é\n 0x1FF};", 2, 2, "0x1FF is not a byte value (0 to 255)."},
    {"uint8_t a[] = {0x01, -0x02};", 1, 22, "-0x02 is not a byte value (0 to 255)."},
    {"uint8_t a[] = {\n  0x01, /* 0x02 */ 0x03, /* open\n 0x02", 2, 26,
     "this comment is not closed: '*/' is missing."},
    {"uint8_t a[] = {\n  0x01, /* é */ 0x1FF };", 2, 17, "0x1FF is not a byte value (0 to 255)."},
    {"uint8_t a[] = {0x01, 0x0e+1};", 1, 22, "'0x0e+1' is not a valid integer literal."},
};

TEST(ByteValuesAsItems, ReportsEachFaultWithItsPlace) {
    for (const Fault& fault : kFaults) {
        try {
            ByteValuesAsItems(fault.text);
            // Reached only when nothing was thrown. ADD_FAILURE records the failure without
            // throwing, so the catch below is not entered and the loop goes on to the next row.
            ADD_FAILURE() << "no error for " << fault.text;
        } catch (const CSourceError& error) {
            EXPECT_EQ(error.reason(), fault.reason) << fault.text;
            EXPECT_EQ(error.line(), fault.line) << fault.text;
            EXPECT_EQ(error.column(), fault.column) << fault.text;
            // The full text is built here from the row's three other fields, so the wording "Line
            // L, column C: reason" is fixed in this one place. A change to that format has to be
            // made here as well.
            EXPECT_EQ(std::string(error.what()), "Line " + std::to_string(fault.line) +
                                                     ", column " + std::to_string(fault.column) +
                                                     ": " + fault.reason)
                << fault.text;
        }
    }
}

// --- The same in pieces ------------------------------------------------------------------------

// The values, or the error's text, of a text read in pieces of piece bytes (all at once for 0).
std::string ReadInPieces(std::string_view text, std::size_t piece, std::vector<CValue>& values) {
    // A new reader for each call, because it carries its state from one Read to the next: a
    // comment, literal or splice may begin in one piece and end in another.
    CSourceReader reader;
    values.clear();
    try {
        // Zero needs its own branch: as a step it would leave the loop below at offset 0 for good.
        if (piece == 0) {
            reader.Read(text, values);
        } else {
            for (std::size_t at = 0; at < text.size(); at += piece) {
                // substr shortens the last piece to what is left. Cuts fall wherever the size puts
                // them, also inside a literal, a splice or a UTF-8 character. The values are added
                // to those of the earlier pieces.
                reader.Read(text.substr(at, piece), values);
                // Nothing before the settled offset may be covered by a value to come.
                EXPECT_LE(reader.Settled(), std::min(at + piece, text.size()));
            }
        }
        // Taken before Finish, which may still add a value: a literal that ends with the text
        // could have gone on in a next piece. The values from index before onwards are the ones
        // that Finish added, and none may begin in the part already declared settled.
        const std::uint64_t settled = reader.Settled();
        const std::size_t before = values.size();
        reader.Finish(values);
        for (std::size_t k = before; k < values.size(); ++k)
            EXPECT_GE(values[k].begin, settled);
    } catch (const CSourceError& error) {
        // The text names line and column, so comparing it compares the fault's place too. The
        // values found before the fault stay in values for the caller to compare.
        return error.what();
    }
    // Cannot be mistaken for an error, whose text starts with "Line".
    return "";
}

// The texts of both tables, the faulty ones included, and the whole content of each fixture file.
std::vector<std::string> AllTexts() {
    std::vector<std::string> texts;
    texts.reserve(std::size(kFragments) + std::size(kFaults));
    for (const Fragment& fragment : kFragments)
        texts.push_back(fragment.text);
    for (const Fault& fault : kFaults)
        texts.push_back(fault.text);
    // The order of a directory's entries is unspecified, which does no harm here, since each text
    // is compared only with itself. A file added to the folder is covered without a change to this
    // code.
    for (const auto& entry : std::filesystem::directory_iterator(BITREMAP_C_SOURCE_FIXTURES))
        texts.push_back(ReadBytes(entry.path()));
    return texts;
}

TEST(CSourceReader, FindsTheSameInPiecesOfAnySize) {
    for (const std::string& text : AllTexts()) {
        std::vector<CValue> whole;
        // The text read in one call is the reference. The two tables above check that what is
        // found is right; this test checks only that cutting the text changes nothing.
        const std::string wholeError = ReadInPieces(text, 0, whole);
        // Size 1 puts a cut between every two bytes. The other sizes mix cuts with short uncut
        // stretches, so that a step over several bytes may start or stop at different places.
        for (const std::size_t piece : {1, 2, 3, 5, 7}) {
            std::vector<CValue> pieces;
            EXPECT_EQ(ReadInPieces(text, piece, pieces), wholeError) << piece << ": " << text;
            // Compared for faulty texts too: the values given before the error must not depend on
            // the pieces.
            EXPECT_EQ(pieces, whole) << piece << ": " << text;
        }
    }
}

TEST(CSourceReader, GivesEachLiteralsPlaceAndNotation) {
    const std::string text = "{ 0x1\\\n2, 0b0000'0001u }";
    std::vector<CValue> values;
    // Both checks are ASSERTs because the lines below index values[0] and values[1].
    ASSERT_EQ(ReadInPieces(text, 0, values), "");
    ASSERT_EQ(values.size(), 2u);
    // begin and end are byte offsets into the text, end being one past the last byte. The literal
    // covers offsets 2 to 7: "0x1", the backslash, the line feed and "2", so the splice counts
    // towards its length.
    EXPECT_EQ(values[0].begin, 2u);
    EXPECT_EQ(values[0].end, 8u);
    EXPECT_EQ(values[1].line, 2u);
    EXPECT_EQ(values[1].column, 4u);
    EXPECT_TRUE(values[0].spliced);
    EXPECT_EQ(values[0].value, 0x12);
    EXPECT_EQ(text.substr(values[1].begin, values[1].end - values[1].begin), "0b0000'0001u");
    EXPECT_FALSE(values[1].spliced);
    EXPECT_EQ(values[1].notation.base, LiteralBase::binary);
    // The prefix, the separator and the suffix are not counted as digits.
    EXPECT_EQ(values[1].notation.digits, 8u);
    // One bit for each separator. This one has four digits on either side, so the check does not
    // show from which end the bits count; the rewrites of 1'0 and 0'7 further down show that a
    // separator keeps its distance from the last digit.
    EXPECT_EQ(values[1].notation.separators, 1u << 3);
    EXPECT_EQ(values[1].notation.Suffix(), "u");
}

TEST(CSourceReader, FindsTheValuesOfTheFixtures) {
    const std::filesystem::path fixtures = BITREMAP_C_SOURCE_FIXTURES;
    // The expected strings in this test mirror the content of the fixture files, so a file and its
    // string must be changed together.
    EXPECT_EQ(ByteValuesAsItems(ReadBytes(fixtures / "gfx_style_font.h")),
              "0x69, 0x99, 0x60, 0x59, 0x2E, 0xE1, 0x68, 0xF0, 0xE1, 0x61, 0xE0, ");
    EXPECT_EQ(ByteValuesAsItems(ReadBytes(fixtures / "glcd_font.c")),
              "0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x5F, 0x0, 0x0, 0x7E, 0x11, 0x11, 0x11, 0x7E, ");
    EXPECT_EQ(ByteValuesAsItems(ReadBytes(fixtures / "mixed.cpp")),
              "0x1, 0xF, 0xF, 0xFF, 0x3C, 0x12, ");
}

// --- Strides of two-digit hexadecimal values -------------------------------------------------

// What a stride read gives, as text: its count and each literal's value and case.
std::string Described(const HexStride& read) {
    // Values are written in decimal and the case as the number of its enumerator: 0xaB alone reads
    // as "1: 171/1", the case being that of its first letter.
    std::string described = std::to_string(read.count) + ":";
    // Only the literals within the count are described, so two reads count as equal whatever they
    // leave for the later ones.
    for (std::size_t k = 0; k < read.count; ++k)
        described += " " + std::to_string(read.Literal(k).value) + "/" +
                     std::to_string(static_cast<int>(read.Literal(k).letters));
    return described;
}

struct Stride {
    std::string text;
    // The expected text of Described. A literal counts only if the bytes after it fit as well: in
    // "0x3E, 0x51,0x49" the blank after the second comma is missing, so just the first one counts.
    // The fifth needs a byte that cannot carry the number on: "0x1e+" would go on as one number
    // and leaves 4, while "0x1f+" ends after the f and gives 5.
    std::string read;
};

// A stride's bytes and the byte after it. Cases: 0 none, 1 lower, 2 upper.
const std::vector<Stride> kStrides = {
    {"0x3E, 0x51, 0x49, 0x45, 0x3E,", "5: 62/2 81/0 73/0 69/0 62/2"},
    {"0xaB, 0X0f, 0xc9, 0x00, 0xFF}", "5: 171/1 15/1 201/1 0/0 255/2"},
    {"0x09, 0x9a, 0xA0, 0xfE, 0x1e ", "5: 9/0 154/1 160/2 254/1 30/1"},
    {"0x3E, 0x51, 0x49, 0x45, 0x3Eu", "4: 62/2 81/0 73/0 69/0"},
    {"0x3E, 0x51, 0x49, 0x45, 0x1e+", "4: 62/2 81/0 73/0 69/0"},
    {"0x3E, 0x51, 0x49, 0x45, 0x1f+", "5: 62/2 81/0 73/0 69/0 31/1"},
    {"0x3E, 0x51, 0x49, 0x45 0x3E, ", "3: 62/2 81/0 73/0"},
    {"0x3E, 0x51, 0x49,\n0x45, 0x3E,", "2: 62/2 81/0"},
    {"0x3E, 0x51,0x49, 0x45, 0x3E, ", "1: 62/2"},
    {"0x3E, 0x5G, 0x49, 0x45, 0x3E,", "1: 62/2"},
    {"0x3E,  0x51, 0x49, 0x45, 0x3E", "1: 62/2"},
    {"0x3E , 0x51, 0x49, 0x45, 0x3E", "0:"},
    {"0b11, 0x51, 0x49, 0x45, 0x3E,", "0:"},
};

// The vector reads of this build and processor, each beside the plain read.
std::vector<std::pair<const char*, HexStrideRead>> VectorReads() {
    std::vector<std::pair<const char*, HexStrideRead>> reads = {
        {"SSE2", &ReadHexStride},
        {"chosen", ChosenHexStrideRead()},
    };
#if defined(BITREMAP_HEX_STRIDE_AVX2)
    // Being compiled in does not mean that the processor can run it; without this check the AVX2
    // instructions would end the test program on an older processor.
    if (__builtin_cpu_supports("avx2"))
        reads.emplace_back("AVX2", &ReadHexStrideAvx2);
#endif
    return reads;
}

// A stride's text with the bytes after it that a read may load, which are to make no difference.
std::string Loaded(const std::string& stride) {
    // A vector read loads kHexStrideLoad bytes whatever it finds, so the string must be that long
    // for the load to stay inside it. The filler is a digit, which could carry a number on if a
    // read took it into account.
    return stride + std::string(kHexStrideLoad - kHexStrideReach, '0');
}

TEST(HexStride, ReadsLiteralsUpToTheFirstThatDoesNotFollowThePattern) {
    for (const Stride& stride : kStrides) {
        // A row of another length would move the filler to a place that the read does judge.
        ASSERT_EQ(stride.text.size(), kHexStrideReach) << stride.text;
        const std::string text = Loaded(stride.text);
        // The plain read is checked against the table first, since the next test uses it as the
        // reference for the vector reads.
        EXPECT_EQ(Described(ReadHexStridePlain(text.data())), stride.read) << stride.text;
        for (const auto& [name, read] : VectorReads())
            EXPECT_EQ(Described(read(text.data())), stride.read) << name << ": " << stride.text;
    }
}

TEST(HexStride, ReadsAsThePlainReadWithEveryByteAtEveryPlace) {
    for (const auto& [name, read] : VectorReads()) {
        for (const Stride& stride : kStrides) {
            // Runs over all bytes loaded, so it also changes the ones after the stride, which must
            // not affect the result.
            for (std::size_t place = 0; place < kHexStrideLoad; ++place) {
                // An unsigned counter, since one of type unsigned char would wrap from 255 to 0
                // and the loop would not end.
                for (unsigned byte = 0; byte < 256; ++byte) {
                    std::string text = Loaded(stride.text);
                    text[place] = static_cast<char>(byte);
                    ASSERT_EQ(Described(read(text.data())),
                              Described(ReadHexStridePlain(text.data())))
                        << name << ": " << stride.text << ", byte " << byte << " at " << place;
                }
            }
        }
    }
}

// Lines of a font's initializer with one byte changed, every byte value at every place of its
// values: read whole, the runs of values are read in strides and blocks; read a byte at a time,
// each byte goes through the reader's state machine on its own.
TEST(CSourceReader, ReadsRunsOfValuesAsByteByByteWithEveryByteAtEveryPlace) {
    // Opens a byte array, so that the lines after it are read as an initializer's values.
    const std::string before = "const uint8_t a[] = {\n";
    const std::vector<std::string> lines = {
        "    0x3e, 0xA1, 0X4f, 0x45, 0x3E, // 0x30 '0'\n",
        "  0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,\n",
        "  /* 0x41 'A' */ 0x7E, 0x11, 0x11, /**/ 0x7E, /* é */\n",
        "\t           0x01,         0x02 ,\t0x03,\v\f 0x04 \n",
    };
    for (const std::string& line : lines) {
        for (std::size_t place = 0; place < line.size(); ++place) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                std::string changed = line;
                changed[place] = static_cast<char>(byte);
                // The changed line comes twice, so that whatever the new byte leaves open or
                // closes early, such as a comment or the brace, still meets a line of values after
                // it. Many of these texts are faulty; both ways of reading must then give the same
                // error and the same values before it.
                const std::string text = before + changed + changed + "};\n";
                std::vector<CValue> whole;
                std::vector<CValue> bytes;
                const std::string wholeError = ReadInPieces(text, 0, whole);
                ASSERT_EQ(ReadInPieces(text, 1, bytes), wholeError) << text;
                ASSERT_EQ(bytes, whole) << text;
            }
        }
    }
}

// --- Literals ----------------------------------------------------------------------------------

struct Rewrite {
    std::string literal;
    std::uint8_t value;
    std::string written;
};

// Hexadecimal and binary keep at least their number of digits, and octal its leading 0: 0x0003
// becomes 0x00AB, and 017 with the value 3 becomes 003. Decimal is not padded, and a lone 0 is
// decimal, so it becomes 128 where 00 becomes 0200. Separators keep their distance from the right
// and go when no digit is left before them: 1'0 becomes 20'0, but 2'20 becomes 35.
TEST(IntegerLiteral, WritesAnotherValueInTheSameNotation) {
    const std::vector<Rewrite> rewrites = {
        {"0x3E", 0x7C, "0x7C"},
        {"0x3e", 0x7C, "0x7c"},
        {"0X3E", 0x7c, "0X7C"},
        {"0x3", 0xC0, "0xC0"},
        {"0x03", 0x0C, "0x0C"},
        {"0x0003", 0xAB, "0x00AB"},
        {"0x30", 0x0C, "0x0C"},
        {"5", 160, "160"},
        {"160", 5, "5"},
        {"0", 128, "128"},
        {"00", 128, "0200"},
        {"017", 3, "003"},
        {"0b1", 0x80, "0b10000000"},
        {"0b00000001", 2, "0b00000010"},
        {"0b0000'0001", 0x80, "0b1000'0000"},
        {"0x1'F", 0xF8, "0xF'8"},
        {"0'7", 0x80, "020'0"},
        {"1'0", 200, "20'0"},
        {"2'20", 35, "35"},
        {"0x12uL", 0x48, "0x48uL"},
        {"255LLU", 1, "1LLU"},
    };
    for (const Rewrite& rewrite : rewrites) {
        LiteralNotation notation;
        const int value = ReadIntegerLiteral(rewrite.literal, notation);
        // The same int also carries the results for no literal and for a value above a byte; the
        // cast further down needs a real value.
        ASSERT_GE(value, 0) << rewrite.literal;
        std::string written;
        // The case given here applies only where the literal has no letter digit of its own: 0x3e
        // still becomes 0x7c, while 0x30 takes the upper case and becomes 0x0C.
        AppendLiteral(written, notation, rewrite.value, LetterCase::upper);
        EXPECT_EQ(written, rewrite.written) << rewrite.literal;
        // Every literal is written back as it was with its own value.
        written.clear();
        AppendLiteral(written, notation, static_cast<std::uint8_t>(value), LetterCase::upper);
        EXPECT_EQ(written, rewrite.literal);
    }
}

TEST(IntegerLiteral, WritesLetterDigitsInTheCaseGivenWhereItHasNone) {
    LiteralNotation notation;
    ASSERT_EQ(ReadIntegerLiteral("0x30", notation), 0x30);
    EXPECT_EQ(notation.letters, LetterCase::none);
    std::string written;
    AppendLiteral(written, notation, 0xAB, LetterCase::lower);
    EXPECT_EQ(written, "0xab");
}

// For checks of the result alone; the notation is dropped.
int ValueOf(std::string_view text) {
    LiteralNotation notation;
    return ReadIntegerLiteral(text, notation);
}

TEST(IntegerLiteral, ReadsValuesUpTo255AndAnyLargerOneAsAboveByte) {
    // Leading zeros do not make a literal too large, however many digits it has.
    for (const char* byte : {"255", "0xFF", "0xff", "0377", "0b11111111", "0x00000000FF"})
        EXPECT_EQ(ValueOf(byte), 255) << byte;
    // The last one does not fit in 64 bits, so it also shows that a sum that overflows is not
    // taken for a small value.
    for (const char* large : {"256", "0x100", "0400", "0b100000000", "99999999999999999999"})
        EXPECT_EQ(ValueOf(large), kAboveByte) << large;
    // 08 fails because its leading 0 makes it octal, and 1lL because both letters of a long long
    // suffix must have the same case. A separator needs a digit on each side, which rules out 1',
    // '1 and 0x'1.
    for (const char* invalid : {"", "0x", "0b", "0b2", "08", "1a", "1.0", "1e3", "0x1p3", "1uu",
                                "1lL", "1_000", "1'", "'1", "0x'1", "0xG1", "0x1G"})
        EXPECT_EQ(ValueOf(invalid), kNotALiteral) << invalid;
}

} // namespace
} // namespace bitremap
