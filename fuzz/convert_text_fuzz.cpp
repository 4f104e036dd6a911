// SPDX-License-Identifier: MIT
// ConvertText on arbitrary bytes and an arbitrary table, along every path it has: the fast scan
// alone and the vector kernel where this processor runs it. Each result, or error, is the one of
// ConvertTextPlainly, the definition of the conversion, and the output is a list of "0x" items
// each followed by ", ".
//
// Each input is converted twice: as it is, and framed by runs of items that the kernel takes,
// of lengths chosen by the input's last two bytes, so that its text starts and ends at every
// offset of the kernel's steps and the conversion switches between kernel and fast scan inside
// and around it; half of the framed lines are long enough for the fast scan's table of items.
//
// The input is split at line feeds: every line but the last is an entry text, a1 to h1 and
// then a2 to h2, and what follows the last line feed (or the sixteenth) is the line to convert,
// line feeds included. Entries without a line keep their defaults, so that a short input still
// converts with a working table. An entry text can thus never hold a line feed; entries are
// read as integers only, and any text with a line feed fails that reading like any other
// non-number, which read_integer_fuzz covers.

#include "check.h"
#include "conversion/conversion.h"
#include "conversion/internal/fast_scan.h"
#include "conversion/internal/kernel.h"
#include "conversion/reference.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bitremap::fuzz {
namespace {

struct Case {
    MappingTable table;
    std::string_view input;
};

Case Split(std::string_view data) {
    Case split;
    for (std::size_t entry = 0; entry < 16; ++entry) {
        const std::size_t end = data.find('\n');
        if (end == std::string_view::npos)
            break;
        split.table.entry(entry) = data.substr(0, end);
        data.remove_prefix(end + 1);
    }
    split.input = data;
    return split;
}

// What a conversion gives: its output, or the message of its integer-reading error.
struct Outcome {
    std::optional<std::string> output;
    std::string message;

    bool operator==(const Outcome&) const = default;
};

template <class Convert>
Outcome Run(Convert&& convert) {
    try {
        return {convert(), {}};
    } catch (const InvalidIntegerError& error) {
        return {std::nullopt, error.what()};
    }
}

bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The number of items in text when it is a run of items "0x" + one or two upper-case
// hexadecimal digits + ", ", and nothing when it is anything else.
std::optional<std::size_t> CountItems(std::string_view text) {
    std::size_t items = 0;
    for (; !text.empty(); ++items) {
        if (!text.starts_with("0x") || text.size() < 5 || !IsUpperHex(text[2]))
            return std::nullopt;
        const std::size_t digits = IsUpperHex(text[3]) ? 2 : 1;
        if (text.substr(2 + digits, 2) != ", ")
            return std::nullopt;
        text.remove_prefix(4 + digits);
    }
    return items;
}

std::size_t CountXs(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        count += c == 'x' || c == 'X';
    return count;
}

// Items of every form a kernel takes, cut to length bytes: items at other distances, then runs
// of "0xNN, " and of "0xNN," items, each longer than two steps of the twenty items a kernel
// takes at a time, and of "0xNN, " and "0xN, " items mixed, as this program's own output is,
// longer than the 128 bytes that a kernel's mixed steps reach, then lines of eight items of a C
// table, which a kernel takes a step of eight at a time.
std::string Items(std::size_t length) {
    constexpr std::string_view kOthers = "0xA7, 0x0c,x3F 0XfE,\t0x00, ";
    constexpr std::string_view kRuns[] = {
        "0xA7, 0x0c, 0x3F, 0XfE, 0x00, 0x5b, 0x1F, 0x80, 0x01, 0x10, 0xff, 0x7e, ",
        "0xA7,0x0c,0x3F,0XfE,0x00,0x5b,0x1F,0x80,0x01,0x10,0xff,0x7e,",
        "0x3, 0x1F, 0xA7, 0xc, 0x3F, 0x0, 0XfE, 0x5b, 0x1, 0x80, 0xF, 0x10, ",
    };
    constexpr std::string_view kTableLines[] = {
        "    0x10, 0xff, 0x7e, 0xA7, 0x0c, 0x3F, 0XfE, 0x00, // char 65\n",
        "  {0x5b,0x1F,0x80,0x01,0x10,0xff,0x7e,0xA7}, /* B */\n",
    };
    constexpr std::size_t kRunRepeats = 4;
    std::string items;
    while (items.size() < length) {
        items += kOthers;
        for (const std::string_view run : kRuns)
            for (std::size_t k = 0; k < kRunRepeats; ++k)
                items += run;
        for (const std::string_view line : kTableLines)
            items += line;
    }
    items.resize(length);
    return items;
}

void CheckLine(std::string_view input, const MappingTable& table) {
    const Outcome expected = Run([&] { return ConvertTextPlainly(input, table); });
    Require(Run([&] { return ConvertText(input, table); }) == expected,
            "ConvertText equals ConvertTextPlainly, errors included");
    Require(Run([&] { return ConvertTextWith(input, table, nullptr); }) == expected,
            "the fast scan equals ConvertTextPlainly");
    if (const Kernel kernel = VectorKernel())
        Require(Run([&] { return ConvertTextWith(input, table, kernel); }) == expected,
                "the kernel equals ConvertTextPlainly");
    if (!expected.output)
        return;
    const std::optional<std::size_t> items = CountItems(*expected.output);
    Require(items.has_value(), "the output is a run of 0x items");
    Require(*items == CountXs(input), "every x yields one item");
}

void Check(std::string_view data) {
    const Case split = Split(data);
    CheckLine(split.input, split.table);
    const std::size_t size = split.input.size();
    if (size < 2)
        return;
    // Up to 1023 bytes each, which reaches into the frames' last run, so that the input starts
    // and ends at every offset of a kernel's steps on either run. Every other framed line is
    // long enough for the fast scan to work out the item of every value first, whatever the
    // length of the input.
    const auto last = static_cast<unsigned char>(split.input[size - 1]);
    const auto secondLast = static_cast<unsigned char>(split.input[size - 2]);
    const std::size_t lead = (last & 4u) != 0 ? kItemsByValueLength : 0;
    const std::size_t before = lead + (secondLast | (last & 3u) << 8);
    const std::size_t after = last | (secondLast & 3u) << 8;
    const std::string framed = Items(before) + std::string(split.input) + Items(after);
    CheckLine(framed, split.table);
}

} // namespace
} // namespace bitremap::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bitremap::fuzz::Check({reinterpret_cast<const char*>(data), size});
    return 0;
}
