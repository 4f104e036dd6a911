// SPDX-License-Identifier: MIT
#pragma once

// The bit re-ordering itself: the mapping table, the reading of numbers, the remapping of one
// value and the conversion of a whole input line. Plain C++, no toolkit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace bitremap {

// One row of the table: the entry texts of a source bit position and of the destination bit
// position it goes to. The texts stay exactly as the user typed them and are read as numbers
// only while a value is converted.
struct MappingRow {
    std::string source;
    std::string destination;

    friend bool operator==(const MappingRow&, const MappingRow&) = default;
};

// The sixteen entries of a table by number: 0 to 7 are the sources of rows a to h, 8 to 15
// their destinations, which is the order of the settings file's lines and of the window's Tab.
constexpr std::size_t kRowCount = 8;
constexpr std::size_t kEntryCount = 2 * kRowCount;

constexpr std::size_t SourceEntry(std::size_t row) {
    return row;
}

constexpr std::size_t DestinationEntry(std::size_t row) {
    return kRowCount + row;
}

// Rows a to h, in that order. The default table maps every bit to itself; it is the one the
// window shows until a settings file is loaded.
struct MappingTable {
    std::array<MappingRow, kRowCount> rows{{{"0", "0"},
                                            {"1", "1"},
                                            {"2", "2"},
                                            {"3", "3"},
                                            {"4", "4"},
                                            {"5", "5"},
                                            {"6", "6"},
                                            {"7", "7"}}};

    // An entry by its number, SourceEntry(row) or DestinationEntry(row).
    const std::string& entry(std::size_t number) const {
        return number < kRowCount ? rows[number].source : rows[number - kRowCount].destination;
    }
    std::string& entry(std::size_t number) {
        return const_cast<std::string&>(std::as_const(*this).entry(number));
    }

    friend bool operator==(const MappingTable&, const MappingTable&) = default;
};

// The base of every error the program shows its user. what() is the user's text, up to a zero
// character if the text holds one; message() is the whole text, also past it.
class Error : public std::runtime_error {
public:
    explicit Error(std::string message)
        : std::runtime_error(message), message_(std::move(message)) {}

    const std::string& message() const { return message_; }

private:
    std::string message_;
};

// Thrown when a text is not an integer; the message is "'TEXT' is not a valid integer value" with
// the text exactly as it was passed in.
class InvalidIntegerError : public Error {
public:
    explicit InvalidIntegerError(std::string_view text);
};

// Thrown in place of InvalidIntegerError when the text that is not an integer is a table entry;
// entry() is its number as MappingTable::entry counts (0 to 7 the sources of rows a to h, 8 to 15
// their destinations), so that a caller can say which entry it is.
class InvalidEntryError : public InvalidIntegerError {
public:
    InvalidEntryError(std::size_t entry, std::string_view text)
        : InvalidIntegerError(text), entry_(entry) {}

    std::size_t entry() const { return entry_; }

private:
    std::size_t entry_;
};

// Reads a signed 32-bit integer: leading spaces, one optional sign, then decimal digits or
// hexadecimal digits after "$", "x", "X", "0x" or "0X" (at most eight significant ones, taken as
// two's complement). Nothing may follow the last digit. Throws InvalidIntegerError otherwise.
std::int32_t ReadInteger(std::string_view text);

// The bit of a position entry: 1 << (position mod 32), cut to eight bits, so that positions 8 to
// 31 give 0. Throws InvalidIntegerError when the entry is not an integer.
std::uint8_t PositionMask(std::string_view entry);

// Remaps one value given by its hexadecimal digits (without prefix) and returns it as "0x" text
// in upper case without leading zeros, e.g. "0x2A". Reads every entry afresh, row a to h; throws
// InvalidIntegerError for the first bad text it reads, InvalidEntryError when that is an entry.
std::string RemapByte(std::string_view digits, const MappingTable& table);

// Converts an input line: every "x" or "X" yields the remapped value of the digits after it,
// each followed by ", ". Throws InvalidIntegerError for the first value that fails (as RemapByte
// does, InvalidEntryError when an entry fails); nothing of the output is returned then. The input
// is UTF-8; a byte that is not valid UTF-8 counts as one character. Linear in the input's length.
std::string ConvertText(std::string_view input, const MappingTable& table);

// ConvertText for a line that comes in pieces, so that neither the whole line nor the whole
// output need be held at once: the output of all pieces, joined, is the output of the joined line,
// and the first value that fails throws the same error. Each piece may end anywhere, also inside
// a character. The line is cut before each "x" that starts a new token, where nothing after the
// cut depends on what came before it; a stretch without such an "x" is held until one comes.
class PiecewiseConversion {
public:
    // table must outlive the conversion and stay unchanged.
    explicit PiecewiseConversion(const MappingTable& table) : table_(table) {}

    // Takes the next piece of the line and returns the output of the values that it completes.
    // Throws InvalidIntegerError as ConvertText does.
    std::string Feed(std::string_view piece);
    // Takes the end of the line and returns the output of the values still held.
    std::string Finish();

private:
    const MappingTable& table_;
    std::string held_;
    // Where a new token may start in held_ that has not been looked for yet.
    std::size_t unsearched_ = 0;
};

} // namespace bitremap
