// SPDX-License-Identifier: MIT
// The conversion's paths: the finding of x's a block at a time, the vector kernel, the fast scan
// and how they take turns, and the conversion in pieces, each checked against the plain
// statement of the rules and against each other.
#include "conversion/conversion.h"
#include "conversion/internal/backoff.h"
#include "conversion/internal/block_xs.h"
#include "conversion/internal/fast_scan.h"
#include "conversion/internal/kernel.h"
#include "conversion/internal/output_line.h"
#include "conversion/internal/remapping.h"
#include "conversion/reference.h"
#include "tests/support/conversion_checks.h"
#include "tests/support/tables.h"

#include <algorithm>
#include <array>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace bitremap {
namespace {

// --- The "x"s of a block ----------------------------------------------------------------------

// Bit k set where byte k of the block is "x" or "X", worked out byte by byte.
std::uint64_t ExpectedXs(const std::array<char, kBlock>& block) {
    std::uint64_t xs = 0;
    for (std::size_t k = 0; k < kBlock; ++k)
        if (block[k] == 'x' || block[k] == 'X')
            xs |= std::uint64_t{1} << k;
    return xs;
}

// The portable form is the only one on processors without SSE2, so that it is checked here too.
void ExpectBothFormsFind(const std::array<char, kBlock>& block, const std::string& what) {
    EXPECT_EQ(PortableXsOfBlock(block.data()), ExpectedXs(block)) << what;
    EXPECT_EQ(XsOfBlock(block.data()), ExpectedXs(block)) << what;
}

TEST(XsOfBlock, EveryByteAtEveryPlaceAmongNoneAndAmongOnlyXs) {
    for (const char around : {'0', 'x'}) {
        for (std::size_t place = 0; place < kBlock; ++place) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                std::array<char, kBlock> block;
                block.fill(around);
                block[place] = static_cast<char>(byte);
                ExpectBothFormsFind(block, std::string(1, around) + " " + std::to_string(place) +
                                               " " + std::to_string(byte));
            }
        }
    }
}

TEST(XsOfBlock, BlocksOfXsAndBytesOneBitAwayFromAnX) {
    // 'x' with each of its bits changed: "X" is an "x" too, the others are not.
    std::vector<char> bytes = {'x'};
    for (unsigned bit = 0; bit < 8; ++bit)
        bytes.push_back(static_cast<char>('x' ^ (1u << bit)));
    std::mt19937 random(64);
    for (int round = 0; round < 2000; ++round) {
        std::array<char, kBlock> block;
        for (char& c : block)
            c = bytes[random() % bytes.size()];
        ExpectBothFormsFind(block, std::string(block.data(), block.size()));
    }
}

// The build option leaves every line to the fast scan, whatever the processor.
#if defined(BITREMAP_WITHOUT_VECTOR_KERNEL)
TEST(VectorKernel, IsNoneInABuildWithoutIt) {
    EXPECT_EQ(VectorKernel(), nullptr);
    EXPECT_FALSE(VectorKernelTakesMixedSteps());
}
#endif

// A run of "0xNN, " items, or of items with another separator, with values made from their
// place, as a pasted C array looks, and the digits of its values. The values cover every digit,
// one-digit results included.
struct ItemRun {
    std::string text;
    std::vector<std::string> digits;
};

// The separators of the runs that the kernel takes at a fixed stride: six bytes, and five.
const std::vector<std::string> kRunSeparators = {", ", ","};

ItemRun MakeItemRun(std::size_t items, const std::string& separator) {
    constexpr char kDigits[] = "0123456789abcdef";
    ItemRun run;
    for (std::size_t k = 0; k < items; ++k) {
        const auto value = static_cast<unsigned>(k * 37 + 5) & 0xFF;
        run.digits.push_back({kDigits[value >> 4], kDigits[value & 15]});
        run.text += "0x" + run.digits.back() + separator;
    }
    return run;
}

std::string RemapEach(const std::vector<std::string>& digits, const MappingTable& table) {
    std::string output;
    for (const std::string& value : digits)
        output += RemapByte(value, table) + ", ";
    return output;
}

// Runs of items as long as the vector kernel takes at a time, and longer, with a token that
// grows on from their last value ("+ 1", then "+ 2") or an error after them, at every offset of
// the kernel's blocks.
TEST(ConvertText, ATokenGrowsOnAfterARunOfItemsAtEveryOffset) {
    for (const std::size_t items : {6, 10, 20, 26, 40}) {
        for (const std::string& separator : kRunSeparators) {
            const ItemRun run = MakeItemRun(items, separator);
            const std::string last = run.digits.back();
            const std::string remapped = RemapEach(run.digits, ReversedTable());
            const std::string grown = remapped + RemapByte(last + "1", ReversedTable()) + ", " +
                                      RemapByte(last + "12", ReversedTable()) + ", ";
            for (std::size_t before = 0; before < 70; ++before) {
                const std::string line = std::string(before, ' ') + run.text;
                EXPECT_EQ(ConvertOnEveryPath(line + "x 1 x 2", ReversedTable()), grown)
                    << items << " items after " << before;
                EXPECT_EQ(ConvertOnEveryPath(line + "0xG1", ReversedTable()),
                          "error: " + InvalidText("$G1"))
                    << items << " items after " << before;
            }
        }
    }
}

// Runs of "0xNN, " and "0xNN," items of every length up to well past the twenty that a kernel takes
// at a time, at every offset of its blocks, each ended by what follows it on the line: nothing, or
// an "x" that converts the run's last value again, takes a digit of its own or appends one to
// the last value ("0x37" + "5" gives "375"). The line's end lies at, one byte short of and past
// where a kernel's step reads to.
TEST(ConvertText, RunsOfItemsOfEveryLengthEndExactly) {
    struct Ending {
        const char* text;
        // The token of the ending's "x" from the last value's digits; null: no "x".
        std::string (*token)(const std::string& last);
    };
    const std::vector<Ending> endings = {
        {"", nullptr},
        {"x", [](const std::string& last) { return last; }},
        {"x1", [](const std::string&) { return std::string("1"); }},
        {"x 5", [](const std::string& last) { return last + "5"; }},
        {" x 5", [](const std::string& last) { return last + "5"; }},
        {"x 5 ", [](const std::string& last) { return last + "5"; }},
    };
    for (std::size_t items = 0; items <= 47; ++items) {
        for (const std::string& separator : kRunSeparators) {
            const ItemRun run = MakeItemRun(items, separator);
            for (const Ending& ending : endings) {
                std::string expected = RemapEach(run.digits, MappingTable{});
                if (ending.token != nullptr) {
                    // Before any value the token is empty.
                    const std::string token = ending.token(items == 0 ? "" : run.digits.back());
                    expected = token.empty() ? "error: " + InvalidText("$")
                                             : expected + RemapByte(token, MappingTable{}) + ", ";
                }
                for (std::size_t before = 0; before < 40; ++before) {
                    EXPECT_EQ(ConvertOnEveryPath(std::string(before, ' ') + run.text + ending.text,
                                                 MappingTable{}),
                              expected)
                        << items << " items after " << before << " ended by " << ending.text;
                }
            }
        }
    }
}

// What a kernel did with a line: where it stopped, the last "x" it converted and its output.
struct KernelResult {
    std::size_t end;
    std::size_t lastX;
    std::string output;
};

// The kernel runs on a copy of exactly the line's length, so that a read past its end is one past
// the memory it was given, which AddressSanitizer reports.
KernelResult RunKernel(Kernel kernel, std::string_view line, const MappingTable& table) {
    const LineTable lineTable(table);
    const std::vector<char> exact(line.begin(), line.end());
    ItemWriter out(line.size() * 2);
    KernelResult result{0, std::string_view::npos, {}};
    result.end = kernel(std::string_view(exact.data(), exact.size()), 0, *lineTable.Nibbles(), out,
                        result.lastX);
    result.output = std::move(out).Finish();
    return result;
}

bool InDigitSet(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h');
}

bool IsHexDigit(char c) {
    return std::string_view("0123456789ABCDEFabcdef").find(c) != std::string_view::npos;
}

// The first "x" of a line whose token depends on the one before it or does not read: one
// without a hexadecimal digit after it, or with a G or H after that. npos when there is none.
std::size_t FirstXWithoutOwnValue(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != 'x' && line[i] != 'X')
            continue;
        const bool digit = i + 1 < line.size() && IsHexDigit(line[i + 1]);
        const bool next = i + 2 < line.size() && InDigitSet(line[i + 2]);
        if (!digit || (next && !IsHexDigit(line[i + 2])))
            return i;
    }
    return std::string_view::npos;
}

// The first count items of an output.
std::string FirstItems(std::string_view output, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t k = 0; k < count; ++k)
        end = output.find(", ", end) + 2;
    return std::string(output.substr(0, end));
}

std::size_t CountXs(std::string_view line) {
    return static_cast<std::size_t>(
        std::count_if(line.begin(), line.end(), [](char c) { return c == 'x' || c == 'X'; }));
}

// What a kernel must do with any line: write the items of the "x"s before where it stops as
// the rules give them, name the last of those "x"s, and stop at the first "x" whose value
// depends on the token before it, or before it.
void ExpectKernelKeepsTheRules(Kernel kernel, std::string_view line, const std::string& what) {
    const KernelResult result = RunKernel(kernel, line, ReversedTable());
    const std::string_view taken = line.substr(0, result.end);
    EXPECT_LE(result.end, FirstXWithoutOwnValue(line)) << what;
    EXPECT_EQ(
        result.output,
        FirstItems(ConvertTextPlainly(line.substr(0, FirstXWithoutOwnValue(line)), ReversedTable()),
                   CountXs(taken)))
        << what;
    const std::size_t lastX = taken.find_last_of("xX");
    EXPECT_EQ(result.lastX, lastX) << what;
}

// Lines that the vector kernel takes whole, each ended by the "0" of an item after them, where
// its last step reads to: thirty items, three steps of ten, of which it takes the first two
// together and the third alone; eight, a step of eight; and eighteen, a step of ten and then
// one of eight. Every byte value at every place of each step: the kernel takes the line only when
// the byte is what was there, a hexadecimal digit in place of a digit, an "x" or "X" in place of
// an "x", and anything else in place of a separator; it leaves the item of any other (where an "x"
// is taken out, the item is gone, and the kernel may go on after it); and it keeps the rules
// whatever the byte is.
TEST(VectorKernel, TakesEveryByteAtEveryPlaceOfAStepThatKeepsItARunAndNothingElse) {
    const Kernel kernel = VectorKernel();
    if (kernel == nullptr)
        GTEST_SKIP() << "no vector kernel in this build or on this processor";
    for (const std::size_t items : {30, 8, 18}) {
        for (const std::string& separator : kRunSeparators) {
            const std::size_t stride = std::string_view("0xNN").size() + separator.size();
            const std::string run = MakeItemRun(items, separator).text;
            const std::string line = run + "0";
            const KernelResult whole = RunKernel(kernel, line, ReversedTable());
            ASSERT_EQ(whole.end, line.size()) << items << " items " << stride;
            ASSERT_EQ(whole.lastX, (items - 1) * stride + 1) << items << " items " << stride;
            ASSERT_EQ(whole.output, ConvertTextPlainly(run, ReversedTable()))
                << items << " items " << stride;
            for (std::size_t place = 1; place < line.size(); ++place) {
                const std::size_t item = (place - 1) / stride;
                const std::size_t x = item * stride + 1;
                const bool isDigit = place == x + 1 || place == x + 2;
                for (unsigned byte = 0; byte < 256; ++byte) {
                    const char c = static_cast<char>(byte);
                    std::string changed = line;
                    changed[place] = c;
                    const KernelResult result = RunKernel(kernel, changed, ReversedTable());
                    const std::string what = std::to_string(items) + " items " +
                                             std::to_string(stride) + " " + std::to_string(place) +
                                             " " + std::to_string(byte);
                    const bool keepsARun = isDigit ? IsHexDigit(c) : (place == x) == IsX(c);
                    if (keepsARun) {
                        EXPECT_EQ(result.end, whole.end) << what;
                        EXPECT_EQ(result.lastX, whole.lastX) << what;
                    } else if (place != x) {
                        EXPECT_LE(result.end, place) << what;
                    }
                    // A separator that keeps the run, or an "X" for an "x", leaves the output
                    // as it was.
                    if (keepsARun && !isDigit)
                        EXPECT_EQ(result.output, whole.output) << what;
                    else
                        ExpectKernelKeepsTheRules(kernel, changed, what);
                }
            }
        }
    }
}

// How far the kernel takes runs whose steps of ten do not fit, each run ended by the "0" of an
// item after it: a step of eight takes eight items, alone or after steps of ten, and where a step
// of ten fails on one of its last two items; fewer than eight are left to the fast scan.
TEST(VectorKernel, TakesAStepOfEightWhereAStepOfTenDoesNotFit) {
    const Kernel kernel = VectorKernel();
    if (kernel == nullptr)
        GTEST_SKIP() << "no vector kernel in this build or on this processor";
    constexpr std::size_t kNone = std::string_view::npos;
    struct Case {
        std::size_t items;
        // The item whose low digit is a G, or kNone.
        std::size_t unreadable;
        std::size_t taken;
    };
    const std::vector<Case> cases = {
        {7, kNone, 0},   {8, kNone, 8},   {9, kNone, 8},   {10, kNone, 10}, {11, kNone, 10},
        {10, 9, 8},      {10, 8, 8},      {10, 7, 0},      {12, 8, 8},      {16, kNone, 10},
        {17, kNone, 10}, {18, kNone, 18}, {19, kNone, 18}, {20, kNone, 20}, {20, 19, 18},
        {21, kNone, 20}, {27, kNone, 20}, {28, kNone, 28}, {30, 29, 28},    {38, kNone, 38},
        {40, 39, 38},    {47, kNone, 40}, {48, kNone, 48},
    };
    for (const std::string& separator : kRunSeparators) {
        const std::size_t stride = std::string_view("0xNN").size() + separator.size();
        for (const Case& c : cases) {
            std::string line = MakeItemRun(c.items, separator).text + "0";
            if (c.unreadable != kNone)
                line[c.unreadable * stride + 3] = 'G';
            const KernelResult result = RunKernel(kernel, line, ReversedTable());
            const std::string what = std::to_string(c.items) + " items, " +
                                     std::to_string(c.unreadable) + " unreadable, stride " +
                                     std::to_string(stride);
            EXPECT_EQ(result.end, c.taken == 0 ? 0 : c.taken * stride + 1) << what;
            EXPECT_EQ(result.lastX, c.taken == 0 ? kNone : (c.taken - 1) * stride + 1) << what;
            EXPECT_EQ(result.output,
                      FirstItems(ConvertTextPlainly(line.substr(0, result.end), ReversedTable()),
                                 c.taken))
                << what;
        }
    }
}

// Every mix of results of one and of two digits in the items of a step of eight and of ten: each
// run's output is laid out by the shuffle of its mix. On the reversed table a value gives one
// digit when its low digit is 0.
TEST(VectorKernel, LaysOutEveryMixOfResultsOfOneAndTwoDigits) {
    const Kernel kernel = VectorKernel();
    if (kernel == nullptr)
        GTEST_SKIP() << "no vector kernel in this build or on this processor";
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (const std::size_t items : {8, 10}) {
        for (const std::string& separator : kRunSeparators) {
            for (unsigned mix = 0; mix < 1u << items; ++mix) {
                std::string line;
                for (std::size_t k = 0; k < items; ++k) {
                    const bool oneDigit = (mix >> k & 1) != 0;
                    line += std::string("0x") + kDigits[(k + 3) % 16] +
                            (oneDigit ? '0' : kDigits[k % 15 + 1]) + separator;
                }
                line += "0";
                const KernelResult result = RunKernel(kernel, line, ReversedTable());
                const std::string what = std::to_string(items) + " items, mix " +
                                         std::to_string(mix) + ", stride " +
                                         std::to_string(4 + separator.size());
                EXPECT_EQ(result.end, line.size()) << what;
                EXPECT_EQ(result.output, ConvertTextPlainly(line, ReversedTable())) << what;
            }
        }
    }
}

// Lines of a C table, eight items and a comment a line, with comments of every length from none
// to more than a block of the kernel, so that the lines' first "x"s fall at every offset of its
// blocks: the kernel takes every line.
TEST(VectorKernel, TakesEveryLineOfEightItemsOfACTable) {
    const Kernel kernel = VectorKernel();
    if (kernel == nullptr)
        GTEST_SKIP() << "no vector kernel in this build or on this processor";
    for (const std::string& separator : kRunSeparators) {
        const std::string items = MakeItemRun(8, separator).text;
        std::string table;
        for (std::size_t comment = 0; comment < 70; ++comment)
            table += "    " + items + "// " + std::string(comment, 'c') + "\n";
        const KernelResult result = RunKernel(kernel, table, ReversedTable());
        EXPECT_EQ(result.lastX, table.find_last_of('x')) << separator;
        EXPECT_EQ(result.output, ConvertTextPlainly(table, ReversedTable())) << separator;
    }
}

// A run of "0xNN, " and "0xN, " items, as the program's own output is: twoDigits[k] says
// whether item k has two digits. The digits vary with the item's place and cover every digit;
// on the reversed table a value whose low digit is 0 gives a result of one digit.
struct MixedRun {
    std::string text;
    // Where each item's "x" is.
    std::vector<std::size_t> xs;
};

MixedRun MakeMixedRun(const std::vector<bool>& twoDigits) {
    constexpr char kDigits[] = "0123456789ABCDEFabcdef";
    MixedRun run;
    for (std::size_t k = 0; k < twoDigits.size(); ++k) {
        run.xs.push_back(run.text.size() + 1);
        run.text += "0x";
        run.text += kDigits[(k * 7 + 3) % 22];
        if (twoDigits[k])
            run.text += kDigits[k % 5 == 0 ? 0 : (k * 5 + 1) % 22];
        run.text += ", ";
    }
    return run;
}

// The kernel's mixed runs are taken two runs of five items a step, from an "x" with 128 bytes of
// the line after it; a run that starts with an item of one digit is taken that way from its start.
constexpr std::size_t kMixedStep = 10;
constexpr std::size_t kMixedReach = 128;

// The patterns of items: bit k of pattern says that item k has two digits.
std::vector<bool> Pattern(unsigned pattern, std::size_t items) {
    std::vector<bool> twoDigits;
    for (std::size_t k = 0; k < items; ++k)
        twoDigits.push_back((pattern >> k & 1) != 0);
    return twoDigits;
}

void Append(std::vector<bool>& to, const std::vector<bool>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Every pattern of the two runs of a step of mixed items, after a step that starts the kernel's
// mixed runs and before enough items for it to reach: the kernel takes the step, writes what the
// rules give and names its last "x".
TEST(VectorKernel, TakesMixedItemsOfOneAndTwoDigitsInEveryPatternOfAStep) {
    const Kernel kernel = VectorKernel();
    if (!VectorKernelTakesMixedSteps())
        GTEST_SKIP() << "no mixed steps in this build or on this processor";
    constexpr unsigned kFirstStep = 0b10'1101'1010;
    for (unsigned pattern = 0; pattern < 1u << kMixedStep; ++pattern) {
        std::vector<bool> twoDigits = Pattern(kFirstStep, kMixedStep);
        Append(twoDigits, Pattern(pattern, kMixedStep));
        Append(twoDigits, Pattern(0b1011'0111'1110'1111'0101'1011, 24));
        const MixedRun run = MakeMixedRun(twoDigits);
        const std::string line = run.text;
        const KernelResult result = RunKernel(kernel, line, ReversedTable());
        const std::string what = "pattern " + std::to_string(pattern);
        EXPECT_GE(result.end, run.xs[2 * kMixedStep]) << what;
        ExpectKernelKeepsTheRules(kernel, line, what);
    }
}

// Every byte value at every place of two steps of mixed items: the kernel takes the line as far
// as before only when the byte is what was there, a hexadecimal digit in place of a digit, an
// "x" or "X" in place of an "x", no digit at all (nor a G or H, nor an "x") in place of the
// character after an item's one digit, and anything but an "x" in place of a separator; it leaves
// the item of any other; and it keeps the rules whatever the byte is.
TEST(VectorKernel, TakesEveryByteAtEveryPlaceOfAMixedStepThatKeepsItARunAndNothingElse) {
    const Kernel kernel = VectorKernel();
    if (!VectorKernelTakesMixedSteps())
        GTEST_SKIP() << "no mixed steps in this build or on this processor";
    // One digit at the first item, the last of each run, and items of both kinds between.
    std::vector<bool> twoDigits = Pattern(0b01'1110'1010, kMixedStep);
    Append(twoDigits, Pattern(0b10'0011'0111, kMixedStep));
    Append(twoDigits, Pattern(0b1101'1011'1111'0110'1101, 20));
    const MixedRun run = MakeMixedRun(twoDigits);
    const std::string line = run.text;
    const KernelResult whole = RunKernel(kernel, line, ReversedTable());
    ASSERT_GE(whole.end, run.xs[2 * kMixedStep]);
    ASSERT_GE(line.size(), run.xs[kMixedStep] + kMixedReach);
    for (std::size_t item = 0; item < 2 * kMixedStep; ++item) {
        const std::size_t x = run.xs[item];
        const std::size_t next = run.xs[item + 1];
        for (std::size_t place = x; place < next; ++place) {
            const bool isDigit = place == x + 1 || (twoDigits[item] && place == x + 2);
            const bool afterDigit = !twoDigits[item] && place == x + 2;
            for (unsigned byte = 0; byte < 256; ++byte) {
                const char c = static_cast<char>(byte);
                std::string changed = line;
                changed[place] = c;
                const std::string what = std::to_string(place) + " " + std::to_string(byte);
                const KernelResult result = RunKernel(kernel, changed, ReversedTable());
                const bool keepsARun = isDigit      ? IsHexDigit(c)
                                       : afterDigit ? !InDigitSet(c) && !IsX(c)
                                                    : (place == x) == IsX(c);
                if (keepsARun) {
                    EXPECT_EQ(result.end, whole.end) << what;
                    EXPECT_EQ(result.lastX, whole.lastX) << what;
                } else if (place != x) {
                    EXPECT_LE(result.end, place) << what;
                }
                ExpectKernelKeepsTheRules(kernel, changed, what);
            }
        }
    }
}

// Mixed items up to where the kernel's steps reach: a line of such items cut at every length, so
// that its end falls at, one byte short of and past where each step needs it, and such a line
// with a G, an "x" without digits or a character of another script after its last item.
TEST(VectorKernel, TakesMixedItemsOnlyWithinTheLine) {
    const Kernel kernel = VectorKernel();
    if (kernel == nullptr)
        GTEST_SKIP() << "no vector kernel in this build or on this processor";
    std::vector<bool> twoDigits = Pattern(0b11'0111'0110, kMixedStep);
    for (std::size_t k = 0; k < 6; ++k)
        Append(twoDigits, Pattern(0b11'1101'1011 ^ (1u << k), kMixedStep));
    const std::string run = MakeMixedRun(twoDigits).text;
    for (std::size_t length = 0; length <= run.size(); ++length) {
        for (const char* after : {"", "0xG1", "x, ", "x\xC3\xA9"}) {
            const std::string line = run.substr(0, length) + after;
            ExpectKernelKeepsTheRules(kernel, line, line);
        }
    }
}

// Items of one digit, "0x5, " or "0x5,", at every place of runs of two-digit items, one or
// several, and lines of such items cut at every length, also after enough blanks for the fast
// scan to work out the item of every value first: the kernel keeps the rules, and every path
// gives what the rules give.
TEST(ConvertText, ItemsOfOneDigitAtEveryPlaceAndLinesCutAtEveryLength) {
    constexpr std::size_t kItems = 40;
    std::vector<std::string> lines;
    for (const std::string& separator : kRunSeparators) {
        const ItemRun run = MakeItemRun(kItems, separator);
        const std::size_t stride = std::string_view("0xNN").size() + separator.size();
        for (std::size_t item = 0; item < kItems; ++item) {
            // Its high digit taken out, alone and with every fifth item after it.
            std::string alone = run.text;
            alone.erase(item * stride + 2, 1);
            lines.push_back(alone);
            std::string several = run.text;
            for (std::size_t k = kItems; k-- > item;)
                if ((k - item) % 5 == 0)
                    several.erase(k * stride + 2, 1);
            lines.push_back(several);
        }
        const std::string mixed = lines.back();
        for (std::size_t length = 0; length <= mixed.size(); ++length)
            for (const std::size_t before : {std::size_t{0}, std::size_t{1}, std::size_t{31},
                                             std::size_t{63}, kItemsByValueLength})
                lines.push_back(std::string(before, ' ') + mixed.substr(0, length));
    }
    for (const std::string& line : lines) {
        EXPECT_EQ(ConvertOnEveryPath(line + "x 5", ReversedTable()),
                  OutputOrError([&] { return ConvertTextPlainly(line + "x 5", ReversedTable()); }))
            << line;
        if (const Kernel kernel = VectorKernel())
            ExpectKernelKeepsTheRules(kernel, line + "x 5", line);
    }
}

// One byte of a run of forty items changed, at each of its places: an "x" or "X" where none
// belongs, a G or a character of another script in place of a digit or a separator, a missing
// "x". The kernel's steps must leave exactly the items around it to the fast scan.
TEST(ConvertText, AChangedByteInsideARunOfItemsAtEveryPlace) {
    for (const std::string& separator : kRunSeparators) {
        const ItemRun run = MakeItemRun(40, separator);
        for (const char* change : {"x", "X", "G", "g", " ", "\xC3\xA9", "\xD0"}) {
            for (std::size_t at = 0; at < run.text.size(); ++at) {
                for (const std::size_t before : {0, 1, 7, 31}) {
                    std::string line = std::string(before, ' ') + run.text + "x 5";
                    line.replace(before + at, 1, change);
                    EXPECT_EQ(ConvertOnEveryPath(line, ReversedTable()), OutputOrError([&] {
                                  return ConvertTextPlainly(line, ReversedTable());
                              }))
                        << ::testing::PrintToString(line);
                }
            }
        }
    }
}

// The fast scan finds the "x"s of 64 bytes at a time and reads the digits of one in the last
// bytes of a block from the next block, or from a copy padded past the end of the line; it
// converts kPieceLength bytes at a time; and on a line of kItemsByValueLength bytes or more it
// works out the item of every value first. Values at each of these edges, at the end of the line
// and before another value, on the reversed table.
TEST(ConvertText, ValuesAtTheEdgesOfTheScansBlocksAndPieces) {
    struct Case {
        const char* value;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"0xAB", "0xD5, "},
        {"x1", "0x80, "},
        {"x 5", "0xA0, "},
        {"x\xC3\xA9"
         "1",
         "0x80, "},
        {"x", "error: " + InvalidText("$")},
        {"xG1", "error: " + InvalidText("$G1")},
    };
    std::vector<std::size_t> positions = {0,   1,   61,  62,   63,   64,   65,
                                          126, 127, 128, 1021, 1022, 1023, 1024};
    for (const std::size_t piece : {kPieceLength, 2 * kPieceLength})
        positions.insert(positions.end(), {piece - 3, piece - 2, piece - 1, piece, piece + 1});
    for (const std::size_t position : positions) {
        const std::string before(position, ' ');
        for (const Case& c : cases) {
            EXPECT_EQ(ConvertOnEveryPath(before + c.value, ReversedTable()), c.output)
                << position << " " << c.value;
            const bool fails = c.output.starts_with("error");
            EXPECT_EQ(ConvertOnEveryPath(before + c.value + ", 0x02", ReversedTable()),
                      fails ? c.output : c.output + "0x40, ")
                << position << " " << c.value << ", 0x02";
        }
    }
    static_assert(kItemsByValueLength > 1024 - 8 && kItemsByValueLength <= kPieceLength,
                  "the positions cross kItemsByValueLength");
}

// The fast scan converts a piece of the line whose "x"s all take two hexadecimal digits
// without a check at each, and then takes the token from its last "x", wherever that is. An "x"
// without digits at the start of the next piece repeats that value, and a digit after a blank
// joins it.
TEST(ConvertText, AfterAPieceOfTwoDigitValuesTheTokenIsItsLastValue) {
    std::vector<std::size_t> lasts = {0, 6, 62, 63, 64, 127, 1000};
    for (const std::size_t beforeEnd : {65, 64, 6, 2, 1})
        lasts.push_back(kPieceLength - beforeEnd);
    for (const std::size_t last : lasts) {
        std::string line;
        std::string expected;
        for (; line.size() + 6 <= last; line += "0x11, ")
            expected += "0x88, ";
        line.resize(last, ' ');
        line += "x1E";
        if (line.size() < kPieceLength)
            line.resize(kPieceLength, ' ');
        line += " x, x 3";
        expected += "0x78, 0x78, 0xC7, ";
        EXPECT_EQ(ConvertOnEveryPath(line, ReversedTable()), expected) << last;
    }
    static_assert(kItemsByValueLength <= kPieceLength, "the line has the items of every value");
}

// Long lines of values in which some pieces hold an "x" with other than two hexadecimal digits
// after it, at any place: those pieces are converted x by x, and then the next ones for a while,
// and the others without a check at each "x". Every line gives what the rules give.
TEST(ConvertText, LongLinesWithOtherXsInSomePiecesAgreeWithTheRules) {
    constexpr std::size_t kPieces = 6;
    constexpr std::string_view kDigits = "0123456789ABCDEFabcdef";
    const std::vector<std::string> others = {"x", "x 5", "x5 ", "xG1",
                                             // An x, an "é" in two bytes, and a digit.
                                             std::string("X\xC3\xA9") + "1", "x\n", "xx"};
    std::mt19937 random(20261223);
    for (int round = 0; round < 40; ++round) {
        std::string line;
        while (line.size() < kPieces * kPieceLength)
            line += std::string("0x") + kDigits[random() % kDigits.size()] +
                    kDigits[random() % kDigits.size()] + ", ";
        for (std::size_t piece = 0; piece < kPieces; ++piece)
            if (random() % 2 == 0) {
                const std::string& other = others[random() % others.size()];
                line.replace(piece * kPieceLength + random() % kPieceLength, other.size(), other);
            }
        EXPECT_EQ(ConvertOnEveryPath(line, ReversedTable()),
                  OutputOrError([&] { return ConvertTextPlainly(line, ReversedTable()); }))
            << round;
    }
}

// The wait before a fast path is tried again doubles after each try in vain, up to 64 times the
// shortest, and is the shortest again after a try that took its input.
TEST(Backoff, DoublesAfterEachTryInVainUpToItsLongestAndIsShortestAfterOneThatTook) {
    Backoff backoff(3);
    std::vector<std::size_t> waits;
    for (const bool took :
         {false, false, false, false, false, false, false, true, false, true, true})
        waits.push_back(backoff.After(took));
    EXPECT_EQ(waits, (std::vector<std::size_t>{6, 12, 24, 48, 96, 192, 192, 3, 6, 3, 3}));
}

// A long line on a table with an entry that does not read is converted value by value.
TEST(ConvertText, ABadDestinationFailsOnlyForValuesThatReachItOnALongLine) {
    MappingTable table;
    table.rows[3].destination = "3 ";
    const std::string before(kItemsByValueLength, ' ');
    EXPECT_EQ(ConvertOnEveryPath(before + "0x01 0x77", table), "0x1, 0x77, ");
    EXPECT_EQ(ConvertOnEveryPath(before + "0x01 0x08 0x02", table), "error: " + InvalidText("3 "));
}

TEST(ConvertText, AgreesWithRemappingEachValueOnGeneratedLinesAndTables) {
    std::mt19937 random(20261222);
    const std::vector<std::string> pieces = {"x",        "X",    "0x", " ",  ", ", "0", "1",
                                             "7",        "9",    "a",  "F",  "g",  "H", "\xC3\xA9",
                                             "\xD1\x85", "\xFF", "\t", "00", "5"};
    const std::vector<std::string> entries = {"0", "1",  "2",  "3",   "4",  "5",  "6", "7",
                                              "8", "32", "-1", "-25", " 3", "3 ", "",  "x7"};
    const auto pick = [&](const auto& from) { return from[random() % from.size()]; };
    for (int round = 0; round < 3000; ++round) {
        MappingTable table = round % 2 == 0 ? ReversedTable() : MappingTable{};
        const int changes = static_cast<int>(random() % 3);
        for (int k = 0; k < changes; ++k)
            table.entry(random() % 16) = pick(entries);
        std::string input;
        // Every tenth line is long enough to cross several of the scanner's blocks.
        const int length = static_cast<int>(random() % (round % 10 == 0 ? 400 : 40));
        for (int k = 0; k < length; ++k)
            input += pick(pieces);
        EXPECT_EQ(OutputOrError([&] { return ConvertText(input, table); }),
                  OutputOrError([&] { return ConvertTextPlainly(input, table); }))
            << input;
    }
}

// The output of a line fed to a PiecewiseConversion cut before each of cuts (ascending byte
// offsets), joined, or the error text in place of it.
std::string ConvertInPieces(std::string_view input, const std::vector<std::size_t>& cuts,
                            const MappingTable& table) {
    return OutputOrError([&] {
        PiecewiseConversion conversion(table);
        std::string output;
        std::size_t from = 0;
        for (const std::size_t cut : cuts) {
            output += conversion.Feed(input.substr(from, cut - from));
            from = cut;
        }
        output += conversion.Feed(input.substr(from));
        return output + conversion.Finish();
    });
}

TEST(PiecewiseConversion, GivesTheWholeLinesOutputForACutAtEveryByte) {
    const MappingTable table = ReversedTable();
    // Tokens that start afresh and ones that grow, at and around each cut; a two-byte and a
    // three-byte character after an "x", and a truncated one.
    const std::vector<std::string> lines = {
        "0x01, 0x54 0x3 x x5 0xAB,0xcd x",
        "x1x2X3xx4 x 5x\xD1\x85"
        "5x\xE2\x82\xAC"
        "7 x9\xE2\x82x3",
        "0x0000000000001F x 0x 1x 2",
    };
    for (const std::string& line : lines) {
        const std::string whole = OutputOrError([&] { return ConvertTextPlainly(line, table); });
        for (std::size_t cut = 0; cut <= line.size(); ++cut)
            EXPECT_EQ(ConvertInPieces(line, {cut}, table), whole) << line << " cut at " << cut;
        std::vector<std::size_t> everyByte(line.size());
        for (std::size_t k = 0; k < line.size(); ++k)
            everyByte[k] = k;
        EXPECT_EQ(ConvertInPieces(line, everyByte, table), whole) << line;
    }
}

TEST(PiecewiseConversion, FailsWithTheFirstErrorOfTheWholeLine) {
    const MappingTable table = ReversedTable();
    const std::string line = "0x01, 0x02, 0xG1, 0x0H";
    for (std::size_t cut = 0; cut <= line.size(); ++cut)
        EXPECT_EQ(ConvertInPieces(line, {cut}, table), "error: " + InvalidText("$G1"));
    MappingTable badDestination = ReversedTable();
    badDestination.rows[0].destination = "3 ";
    EXPECT_EQ(ConvertInPieces("0x00 0x00 0x01", {5, 10}, badDestination),
              "error: " + InvalidText("3 "));
    // Without an "x" no entry is read, in pieces as much as whole.
    EXPECT_EQ(ConvertInPieces("no value", {3}, MappingTable{{}}), "");
}

TEST(PiecewiseConversion, HoldsAStretchWithoutANewTokenUntilTheEnd) {
    // Each value here appends to the token before it, so nothing is complete before the end.
    std::string line = "x0";
    for (int k = 0; k < 2000; ++k)
        line += " x 0";
    const MappingTable table;
    PiecewiseConversion conversion(table);
    for (std::size_t from = 0; from < line.size(); from += 100)
        EXPECT_EQ(conversion.Feed(std::string_view(line).substr(from, 100)), "");
    EXPECT_EQ(conversion.Finish(), ConvertText(line, table));
}

TEST(PiecewiseConversion, GivesEachPiecesCompletedValuesAsItComes) {
    const MappingTable table = ReversedTable();
    PiecewiseConversion conversion(table);
    EXPECT_EQ(conversion.Feed("0x01, 0x"), "");
    // The value after 0x54 may still grow; the one before it is complete.
    EXPECT_EQ(conversion.Feed("54 0x"), "0x80, ");
    EXPECT_EQ(conversion.Feed("3"), "0x2A, ");
    EXPECT_EQ(conversion.Finish(), "0xC0, ");
}

TEST(PiecewiseConversion, AgreesWithTheWholeLineOnGeneratedLinesCutAtRandom) {
    std::mt19937 random(20261224);
    const std::vector<std::string> pieces = {"x", "X", "0x", " ",  ", ",       "0",    "1",    "a",
                                             "F", "g", "H",  "00", "\xC3\xA9", "\xD1", "\x85", "5"};
    const auto pick = [&](const auto& from) { return from[random() % from.size()]; };
    for (int round = 0; round < 2000; ++round) {
        const MappingTable table = round % 2 == 0 ? ReversedTable() : MappingTable{};
        std::string input;
        const int length = static_cast<int>(random() % 200);
        for (int k = 0; k < length; ++k)
            input += pick(pieces);
        std::vector<std::size_t> cuts(random() % 6);
        for (std::size_t& cut : cuts)
            cut = input.empty() ? 0 : random() % (input.size() + 1);
        std::sort(cuts.begin(), cuts.end());
        EXPECT_EQ(ConvertInPieces(input, cuts, table),
                  OutputOrError([&] { return ConvertTextPlainly(input, table); }))
            << input;
    }
}

} // namespace
} // namespace bitremap
