// SPDX-License-Identifier: MIT
#pragma once

// The reader of C and C++ text that decides which of its numbers are byte values: the integer
// literals in the initializers of arrays declared with a byte type (uint8_t, unsigned char, char,
// byte, u8, BYTE, …), or, in a text that declares nothing, every integer literal. Comments, string
// and character literals, preprocessor lines, identifiers, array sizes and designators, and the
// initializers of other arrays (of int, uint16_t, signed char, int8_t, structs) are skipped.
// Conditional sections (#if … #endif) are all read: the reader does not preprocess.

#include "c_source/integer_literal.h"
#include "conversion/conversion.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bitremap {

// A text that does not read as C, or a literal that is no byte value. line() and column() are
// where the fault is, counted from 1, the column in characters (UTF-8 code points; a byte that is
// not part of well-formed UTF-8 counts as one); reason() is the text without the place, ending in
// a full stop, and what() is "Line L, column C: " followed by it.
class CSourceError : public Error {
public:
    CSourceError(std::uint64_t line, std::uint64_t column, std::string reason);

    std::uint64_t line() const { return line_; }
    std::uint64_t column() const { return column_; }
    const std::string& reason() const { return reason_; }

private:
    std::uint64_t line_;
    std::uint64_t column_;
    std::string reason_;
};

// A byte value found in the text: where its literal lies, in bytes from the text's start, and
// how it is written.
struct CValue {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    // Where the literal starts, counted as CSourceError counts.
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::uint8_t value = 0;
    // Whether a line splice (a backslash ending a line) stands inside the literal.
    bool spliced = false;
    LiteralNotation notation;

    friend bool operator==(const CValue&, const CValue&) = default;
};

// A literal of "0x" or "0X" and two hexadecimal digits, nothing more, from begin to begin + 4:
// its value, the case of its first letter digit, and its prefix "0" and x.
struct TwoHexDigitsLiteral {
    std::uint64_t begin = 0;
    std::uint8_t value = 0;
    LetterCase letters = LetterCase::none;
    char x = 'x';
};

// Where a reader hands each value it finds, in the text's order, as soon as its literal has ended.
class CValueSink {
public:
    virtual ~CValueSink() = default;

    virtual void Add(const CValue& value) = 0;

    // Such literals, all on line line, each at column begin - columnBase (columns counted as
    // CSourceError counts them): most of a font, told apart so that a sink may take many at once,
    // without a record of their place each. By default, Add of each one's CValue.
    virtual void AddTwoHexDigits(std::span<const TwoHexDigitsLiteral> literals, std::uint64_t line,
                                 std::uint64_t columnBase);
};

// Reads a text piece by piece, in pieces of any size: what the reader finds does not depend on
// where the pieces end. Memory stays bounded by a few hundred bytes, whatever the text.
class CSourceReader {
public:
    CSourceReader();
    ~CSourceReader();
    CSourceReader(CSourceReader&&) noexcept;
    CSourceReader& operator=(CSourceReader&&) noexcept;

    // Reads the next piece and hands sink the values whose literals have ended. Throws
    // CSourceError at the first fault, after the values before it; the reader is of no further
    // use then. What sink throws goes through.
    void Read(std::string_view piece, CValueSink& sink);
    // The same, appending the values to values.
    void Read(std::string_view piece, std::vector<CValue>& values);

    // Ends the text: hands sink a value whose literal ends with it, and throws CSourceError for a
    // comment, literal or brace still open.
    void Finish(CValueSink& sink);
    void Finish(std::vector<CValue>& values);

    // The offset before which every byte is final: no value found later covers any of them.
    std::uint64_t Settled() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The values of a C text as items in the program's output notation, "0x3E, 0x0, ", ready to be
// converted; "" when the text has none. Throws CSourceError.
std::string ByteValuesAsItems(std::string_view text);

} // namespace bitremap
