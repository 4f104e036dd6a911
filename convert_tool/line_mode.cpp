// SPDX-License-Identifier: MIT
#include "convert_tool/line_mode.h"

#include "conversion/joined_text.h"
#include "conversion/reference.h"
#include "convert_tool/files.h"
#include "convert_tool/placed_error.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bitremap {

namespace {

// The lines of the input, each with its end.
class LineReader {
public:
    explicit LineReader(Input& input) : input_(input), buffer_(kPiece) {}

    // The next line without its end, and its end: "\n", "\r\n", "\r", or "" for a last line
    // that has none. False when no line is left.
    bool Next(std::string& line, std::string_view& end) {
        line.clear();
        for (;;) {
            if (begin_ == end_ && !Fill()) {
                end = "";
                return !line.empty() && Counted();
            }
            const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(begin_);
            const auto last = buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
            const auto found =
                std::find_if(first, last, [](char c) { return c == '\n' || c == '\r'; });
            line.append(first, found);
            begin_ = static_cast<std::size_t>(found - buffer_.begin());
            if (found == last)
                continue;
            ++begin_;
            end = "\n";
            if (*found == '\r') {
                const bool lineFeed = (begin_ < end_ || Fill()) && buffer_[begin_] == '\n';
                begin_ += lineFeed ? 1 : 0;
                end = lineFeed ? "\r\n" : "\r";
            }
            return Counted();
        }
    }

    // The number of the line Next gave last, counted from 1.
    std::uint64_t number() const { return number_; }

private:
    bool Fill() {
        begin_ = end_ = 0;
        if (!ended_)
            end_ = input_.Read(buffer_);
        ended_ = end_ == 0;
        return !ended_;
    }
    bool Counted() {
        ++number_;
        return true;
    }

    Input& input_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    // Whether a read has met the end, after which the input is not read again: a terminal would
    // wait for another end.
    bool ended_ = false;
    std::uint64_t number_ = 0;
};

// Converts the line value by value, as the plain statement of the conversion does, calling
// each(before, after) for every "x": the low byte of its token and its result. Throws PlacedError
// at the "x" whose value fails.
void RemapEachToken(std::string_view name, std::uint64_t number, std::string_view line,
                    const MappingTable& table,
                    const std::function<void(std::uint8_t, std::uint8_t)>& each) {
    std::size_t position = 0;
    try {
        ScanTokensPlainly(line, [&](std::size_t at, std::string_view token) {
            position = at;
            const auto after = static_cast<std::uint8_t>(ReadInteger(RemapByte(token, table)));
            each(static_cast<std::uint8_t>(ReadInteger(JoinedText({"$", token}))), after);
        });
    } catch (const InvalidIntegerError& error) {
        throw PlacedError(name, number, position + 1, ConversionMessage(error));
    }
}

} // namespace

void ConvertLines(Input& input, Output& output, const MappingTable& table) {
    LineReader reader(input);
    std::string line;
    std::string_view end;
    while (reader.Next(line, end)) {
        try {
            output.Write(ConvertText(line, table));
        } catch (const InvalidIntegerError&) {
            // Where the line fails is found on this path alone, so that converting costs
            // nothing for it: the plain statement fails at the same "x" with the same error.
            RemapEachToken(input.name(), reader.number(), line, table,
                           [](std::uint8_t, std::uint8_t) {});
            throw;
        }
        output.Write(end);
    }
}

void ShowLines(Input& input, Picture& picture, const MappingTable& table) {
    LineReader reader(input);
    std::string line;
    std::string_view end;
    while (reader.Next(line, end))
        RemapEachToken(
            input.name(), reader.number(), line, table,
            [&](std::uint8_t before, std::uint8_t after) { picture.Add(before, after); });
    picture.Finish();
}

} // namespace bitremap
