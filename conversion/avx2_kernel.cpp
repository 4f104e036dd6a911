// SPDX-License-Identifier: MIT
// The vector kernel of the conversion of a line, for x86 processors with AVX2. Elsewhere there
// is no kernel, and the fast scan converts every line: without a byte shuffle, SSE2 alone
// converts items no faster than the fast scan does.
//
// What the kernel takes: runs of items a stride of six or five bytes apart, as in
// "0x1F, 0x02, 0x3C, " or "{0x1F,0x02,0x3C}", in steps of ten, two steps at a time while the line
// holds them, then in steps of eight, as many as a line of a C table of eight values holds, where
// each "x" or "X" is followed by two hexadecimal digits (0-9, A-F, a-f) and the three or two bytes
// after them hold no "x", on a table whose sixteen entries all read. Why that is exact: a digit is
// one byte, so the second digit is the character after the first; two digits make the token,
// whatever it held, and two digits always read; and with every entry read, remapping is the OR of
// the nibble tables. The bytes between the items are never looked at beyond the test for "x", since
// an "x" is a character of its own however the bytes around it decode. A step reads only the bytes
// of its items, up to the line's end. Blocks of 32 bytes without any "x" are passed over.
//
// Runs of items of two digits six bytes apart and of one digit five bytes apart mixed, as in the
// program's own output "0x3, 0x1F, ", are taken in steps of ten as well, where an item of one
// digit is followed by a character that is no digit at all (not 0-9, A-H or a-h): its token is
// then that one digit. These steps read the 128 bytes from their first "x", within the line.
//
// What it leaves: every other "x" (one with a G or H, with no digit, with a character of another
// script after it, one whose token grows, or one of items spaced otherwise) goes to the fast scan,
// which then also gives the exact first error; so does every line on a table with an entry that
// does not read.

#include "conversion/internal/avx2_kernel.h"

#if defined(BITREMAP_AVX2_KERNEL)

#include "conversion/internal/block_xs.h"
#include "conversion/internal/hex_digits.h"
#include "conversion/internal/item.h"
#include "conversion/internal/output_line.h"
#include "conversion/internal/remapping.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include <string_view>

namespace bitremap {

namespace {

#define BITREMAP_AVX2 __attribute__((target("avx2,bmi,bmi2")))

BITREMAP_AVX2 __m256i Bytes(const char* data) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
}

BITREMAP_AVX2 __m256i Same(std::uint8_t byte) {
    return _mm256_set1_epi8(static_cast<char>(byte));
}

// Sixteen bytes in both halves: a table or a shuffle for _mm256_shuffle_epi8.
template <class Byte>
BITREMAP_AVX2 __m256i Broadcast(const std::array<Byte, 16>& bytes) {
    static_assert(sizeof(Byte) == 1);
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data())));
}

// A run of items a stride of six or five bytes apart, written "xNN" + three or two bytes without
// an "x", as in "0x1F, 0x02, 0x3C, " or "0x1F,0x02,0x3C,", is taken a step at a time: two runs
// of five or of four items, one in each half of a vector. Each half loads its run's bytes as two
// pieces of sixteen, from its first "x" and from sixteen bytes before its end, and every byte of
// the run is checked from them: an "x" where each item starts and none elsewhere. The digits of a
// step are gathered into one vector, high digits in bytes 0 to items - 1 of each half and low
// digits in as many bytes after them, so that they are checked, decoded and remapped together;
// each run's output items are laid out by one shuffle, chosen by which of them have one digit,
// and written with one store.

constexpr std::size_t RunLength(std::size_t stride, std::size_t items) {
    return items * stride;
}

// The second load ends where the run does, so that a step reads no byte past its last item.
constexpr std::size_t SecondLoad(std::size_t stride, std::size_t items) {
    return RunLength(stride, items) - 16;
}

constexpr std::size_t StepLength(std::size_t stride, std::size_t items) {
    return 2 * RunLength(stride, items);
}

// Of the sixteen bytes loaded from offset into a run, in both halves: where an item's "x" is.
constexpr std::uint32_t RunXs(std::size_t stride, std::size_t offset) {
    std::uint32_t xs = 0;
    for (std::size_t k = 0; k < 16; ++k)
        if ((offset + k) % stride == 0)
            xs |= 1u << k;
    return xs | xs << 16;
}

// The shuffle that takes, from the sixteen bytes loaded from offset into a run of so many items,
// the digits that lie there: the high digit of item k into byte k, its low digit into byte
// items + k. The bytes after the digits take the first item's high digit again from the first
// load, so that every byte of the gathered digits must be a hexadecimal one. A digit in both
// loads is taken from both, which gives the same byte.
constexpr std::array<std::int8_t, 16> DigitPicks(std::size_t stride, std::size_t items,
                                                 std::size_t offset) {
    std::array<std::int8_t, 16> picks{};
    for (auto& pick : picks)
        pick = -1; // zero
    if (offset == 0)
        for (std::size_t k = 2 * items; k < picks.size(); ++k)
            picks[k] = 1;
    for (std::size_t item = 0; item < items; ++item) {
        for (std::size_t digit = 0; digit < 2; ++digit) {
            const std::size_t at = item * stride + 1 + digit;
            if (at >= offset && at < offset + 16)
                picks[digit * items + item] = static_cast<std::int8_t>(at - offset);
        }
    }
    return picks;
}

// A digit character's class by its high and by its low four bits: "0"-"9" have 3 and 0 to 9,
// "A"-"F" and "a"-"f" 4 or 6 and 1 to 6. A character is a hexadecimal digit when the classes of
// its two halves share a bit. The class of the high half also turns the character into its
// value in the low four bits when added to it ("0" + 0x20 = 0x50, "A" + 0x19 = 0x5A), and keeps
// bit 7 clear, which the remapping shuffle reads as "zero".
constexpr std::uint8_t kDecimalClass = 0x20;
constexpr std::uint8_t kLetterClass = 0x10;
constexpr std::uint8_t kLetterValue = 0x09;

constexpr std::array<std::int8_t, 16> HighHalfClasses() {
    std::array<std::int8_t, 16> classes{};
    classes['0' >> 4] = kDecimalClass;
    classes['A' >> 4] = kLetterClass | kLetterValue;
    classes['a' >> 4] = kLetterClass | kLetterValue;
    return classes;
}

constexpr std::array<std::int8_t, 16> LowHalfClasses() {
    std::array<std::int8_t, 16> classes{};
    for (std::size_t k = 0; k <= 9; ++k)
        classes[k] = kDecimalClass;
    for (std::size_t k = 'A' & 15; k <= ('F' & 15); ++k)
        classes[k] = kDecimalClass | kLetterClass;
    return classes;
}

// Whether Decode takes exactly the bytes that HexDigitValue takes, and gives their values, with
// bit 7 of the value clear: the classes worked out as _mm256_shuffle_epi8 looks them up, which
// gives zero for an index with bit 7 set.
constexpr bool ClassesAgreeWithHexDigitValue() {
    const auto highClasses = HighHalfClasses();
    const auto lowClasses = LowHalfClasses();
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto highClass = static_cast<std::uint8_t>(highClasses[byte >> 4]);
        const auto lowClass = byte >= 0x80 ? 0u : static_cast<std::uint8_t>(lowClasses[byte & 15]);
        const auto value = static_cast<std::uint8_t>(byte + highClass);
        const auto digit = HexDigitValue(static_cast<char>(byte));
        if (((highClass & lowClass) != 0) != digit.has_value())
            return false;
        if (digit && ((value & 0x0F) != *digit || (value & 0x80) != 0))
            return false;
    }
    return true;
}

static_assert(ClassesAgreeWithHexDigitValue(), "the kernel's digits are the hexadecimal digits");

// The class tables of both halves of a character, kept in registers by the loops that use them.
struct DigitClasses {
    __m256i high;
    __m256i low;
};

BITREMAP_AVX2 DigitClasses LoadDigitClasses() {
    return {Broadcast(HighHalfClasses()), Broadcast(LowHalfClasses())};
}

// Characters as hexadecimal digits: values holds each digit's value in its low four bits, with
// bit 7 clear, and bit k of hex says that byte k is a digit at all.
struct DecodedDigits {
    __m256i values;
    std::uint32_t hex;
};

BITREMAP_AVX2 DecodedDigits Decode(__m256i characters, const DigitClasses& classes) {
    const __m256i highHalves = _mm256_and_si256(_mm256_srli_epi16(characters, 4), Same(0x0F));
    const __m256i highClass = _mm256_shuffle_epi8(classes.high, highHalves);
    const __m256i shared =
        _mm256_and_si256(highClass, _mm256_shuffle_epi8(classes.low, characters));
    const auto notHex = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(shared, _mm256_setzero_si256())));
    return {_mm256_add_epi8(characters, highClass), ~notHex};
}

// The G and H of either case: characters that a value takes in, whose reading fails. The
// constants are kept in registers by the loop that uses them.
struct GsAndHs {
    BITREMAP_AVX2 GsAndHs() : caseBit(Same(kCaseBit)), g(Same('g')), one(Same(1)) {}

    // Bit k set where byte k is one.
    BITREMAP_AVX2 std::uint32_t Of(__m256i characters) const {
        const __m256i fromG = _mm256_sub_epi8(_mm256_or_si256(characters, caseBit), g);
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(fromG, one), fromG)));
    }

    __m256i caseBit;
    __m256i g;
    __m256i one;
};

// The layout of a run's items in the output: the source holds the items' high digits in bytes 0
// to items - 1, their low digits in as many bytes after them and "0x, " in bytes 12 to 15. Bit
// k of shortItems says that item k has one digit.
constexpr std::size_t kSeparators = 12;

constexpr std::array<std::uint8_t, 32> RunLayout(std::size_t items, unsigned shortItems) {
    std::array<std::uint8_t, 32> layout{};
    for (auto& byte : layout)
        byte = 0x80; // zero
    std::size_t k = 0;
    for (std::size_t item = 0; item < items; ++item) {
        const auto digit = static_cast<std::uint8_t>(2 * item);
        layout[k++] = kSeparators;     // "0"
        layout[k++] = kSeparators + 1; // "x"
        if ((shortItems >> item & 1) == 0)
            layout[k++] = digit;
        layout[k++] = digit + 1;
        layout[k++] = kSeparators + 2; // ","
        layout[k++] = kSeparators + 3; // " "
    }
    return layout;
}

template <std::size_t kItems>
constexpr std::array<std::array<std::uint8_t, 32>, 1u << kItems> MakeRunLayouts() {
    std::array<std::array<std::uint8_t, 32>, 1u << kItems> layouts{};
    for (unsigned shortItems = 0; shortItems < layouts.size(); ++shortItems)
        layouts[shortItems] = RunLayout(kItems, shortItems);
    return layouts;
}

template <std::size_t kItems>
alignas(32) constexpr auto kRunLayouts = MakeRunLayouts<kItems>();

// Bit k set where byte k is an "x" or "X".
BITREMAP_AVX2 std::uint32_t XMaskOf(__m256i bytes) {
    const __m256i lower = _mm256_or_si256(bytes, Same(kCaseBit));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lower, Same('x'))));
}

BITREMAP_AVX2 __m256i Load2(const char* high, const char* low) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high),
                               reinterpret_cast<const __m128i*>(low));
}

// The shape of a step of two runs of kItems items each, kStride bytes apart.
template <std::size_t kStride, std::size_t kItems>
struct StepShape {
    static constexpr std::size_t kRunStride = kStride;
    static constexpr std::size_t kRunItems = kItems;
    static constexpr std::size_t kRunLength = RunLength(kStride, kItems);
    static constexpr std::size_t kSecondLoad = SecondLoad(kStride, kItems);
    static constexpr std::size_t kLength = StepLength(kStride, kItems);
    static constexpr std::uint32_t kRunMask = (1u << kItems) - 1;
    // The items of a step in the output, whatever their stride in the input.
    static constexpr std::size_t kOutput = 2 * kItems * ItemLength(0xFF);
    // The second run of a step is written up to one vector past the longest first one.
    static constexpr std::size_t kRoom = kItems * ItemLength(0xFF) + sizeof(__m256i);
    // Where the "x" of the step's last item is.
    static constexpr std::size_t kLastX = kLength - kStride;
    static_assert(2 * kItems <= kSeparators, "a run's digits lie before its separators");
    static_assert(kRunLength >= 16, "a run is loaded as two pieces of sixteen bytes");
};

// Steps of ten items, which long runs are taken in, and of eight, which the rest of a run and the
// lines of eight values of a C table are.
template <std::size_t kStride>
using LongStep = StepShape<kStride, 5>;
template <std::size_t kStride>
using ShortStep = StepShape<kStride, 4>;

// The constant shuffles and tables of a step, kept in registers across its loop.
template <class Shape>
struct StepShuffles {
    BITREMAP_AVX2 StepShuffles()
        : firstPicks(Broadcast(DigitPicks(Shape::kRunStride, Shape::kRunItems, 0))),
          secondPicks(
              Broadcast(DigitPicks(Shape::kRunStride, Shape::kRunItems, Shape::kSecondLoad))),
          classes(LoadDigitClasses()),
          hexDigits(_mm256_broadcastsi128_si256(_mm_setr_epi8(
              '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'))),
          separators(_mm256_broadcastsi128_si256(
              _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '0', 'x', ',', ' '))) {}

    __m256i firstPicks;
    __m256i secondPicks;
    DigitClasses classes;
    __m256i hexDigits;
    __m256i separators;
};

// Runs of "0xNN, " and "0xN, " items mixed, as the program's own output is: a stride of six
// bytes after an item of two digits and of five after one of one digit. They are taken a step of
// two runs of five items at a time, each run, as above, in one half of a vector. Which items have
// one digit is read from the "x"s of the 64 bytes from the step's first: those followed by another
// "x" five bytes on. That is checked after, in full, against the pattern of the step's runs: an
// "x" where each of its items starts and where the next step does, and none elsewhere. Each run's
// digits are then gathered by the shuffles of its pattern, as in the steps above, with a "0" for
// the high digit of an item of one digit, whose value is then its digit's, and with the character
// after that digit, which must be no digit at all (nor a G or H), in the bytes after the digits.
constexpr std::size_t kTwoDigitStride = 6;
constexpr std::size_t kOneDigitStride = 5;
// The steps are laid out in the output as those of ten.
using MixedShape = LongStep<kTwoDigitStride>;
constexpr std::size_t kMixedItems = MixedShape::kRunItems;
constexpr std::size_t kMixedReach = 64;

// Bits first to first + count - 1 of each half of a vector's bytes.
constexpr std::uint32_t BytesOfBothHalves(std::size_t first, std::size_t count) {
    const std::uint32_t half = ((1u << count) - 1) << first;
    return half | half << 16;
}

// The bytes of a run's gathered digits that must be hexadecimal digits, and those that must be no
// digit at all.
constexpr std::uint32_t kMixedDigitBytes = BytesOfBothHalves(0, 2 * kMixedItems);
constexpr std::uint32_t kMixedAfterDigitBytes = BytesOfBothHalves(2 * kMixedItems, kMixedItems);
static_assert(3 * kMixedItems <= 16, "a run's digits and the bytes after them fill one half");
static_assert(2 * MixedShape::kRunLength < kMixedReach,
              "a step and the next one's first \"x\" lie within reach");

// The length of a run of this pattern, bit k set where item k has two digits, and where its item
// starts.
constexpr std::size_t MixedLength(unsigned twoDigitItems) {
    return kMixedItems * kOneDigitStride + static_cast<std::size_t>(std::popcount(twoDigitItems));
}

constexpr std::size_t MixedStart(unsigned twoDigitItems, std::size_t item) {
    return item * kOneDigitStride +
           static_cast<std::size_t>(std::popcount(twoDigitItems & ((1u << item) - 1)));
}

// The gathered digits of a run of this pattern: where each comes from in the run, or none.
constexpr std::array<int, 16> MixedDigitPlaces(unsigned twoDigitItems) {
    std::array<int, 16> places{};
    for (auto& place : places)
        place = -1;
    for (std::size_t item = 0; item < kMixedItems; ++item) {
        const auto start = static_cast<int>(MixedStart(twoDigitItems, item));
        if ((twoDigitItems >> item & 1) != 0) {
            places[item] = start + 1;
            places[kMixedItems + item] = start + 2;
        } else {
            places[kMixedItems + item] = start + 1;
            places[2 * kMixedItems + item] = start + 2;
        }
    }
    return places;
}

// The shuffle that takes a run's digits from the sixteen bytes loaded from offset into it.
constexpr std::array<std::int8_t, 16> MixedPicks(unsigned twoDigitItems, std::size_t offset) {
    const auto places = MixedDigitPlaces(twoDigitItems);
    std::array<std::int8_t, 16> picks{};
    for (std::size_t k = 0; k < picks.size(); ++k) {
        const int at = places[k] - static_cast<int>(offset);
        // A digit in both loads is taken from the first alone, since the picks are ORed.
        const bool inFirst = places[k] >= 0 && places[k] < 16;
        picks[k] =
            static_cast<std::int8_t>(at >= 0 && at < 16 && (offset == 0 || !inFirst) ? at : -1);
    }
    return picks;
}

// The "0" of the high digit of each item of one digit.
constexpr std::array<std::int8_t, 16> MixedZeros(unsigned twoDigitItems) {
    std::array<std::int8_t, 16> zeros{};
    for (std::size_t item = 0; item < kMixedItems; ++item)
        if ((twoDigitItems >> item & 1) == 0)
            zeros[item] = '0';
    return zeros;
}

// Bit k set where a run of this pattern, and the run after it, has an "x" at byte k.
constexpr std::uint32_t MixedXs(unsigned twoDigitItems) {
    std::uint32_t xs = 1u << MixedLength(twoDigitItems);
    for (std::size_t item = 0; item < kMixedItems; ++item)
        xs |= 1u << MixedStart(twoDigitItems, item);
    return xs;
}

constexpr std::size_t kPatternCount = 1u << kMixedItems;

struct MixedPatterns {
    std::array<std::array<std::int8_t, 16>, kPatternCount> firstPicks;
    std::array<std::array<std::int8_t, 16>, kPatternCount> secondPicks;
    std::array<std::array<std::int8_t, 16>, kPatternCount> zeros;
    std::array<std::uint32_t, kPatternCount> xs;
};

constexpr MixedPatterns MakeMixedPatterns() {
    MixedPatterns patterns{};
    for (unsigned pattern = 0; pattern < kPatternCount; ++pattern) {
        patterns.firstPicks[pattern] = MixedPicks(pattern, 0);
        patterns.secondPicks[pattern] = MixedPicks(pattern, MixedLength(pattern) - 16);
        patterns.zeros[pattern] = MixedZeros(pattern);
        patterns.xs[pattern] = MixedXs(pattern);
    }
    return patterns;
}

alignas(64) constexpr MixedPatterns kMixed = MakeMixedPatterns();

// The rows of a table of the patterns of a step's two runs, one in each half.
BITREMAP_AVX2 __m256i
PatternRows(const std::array<std::array<std::int8_t, 16>, kPatternCount>& table, unsigned first,
            unsigned second) {
    return Load2(reinterpret_cast<const char*>(table[second].data()),
                 reinterpret_cast<const char*>(table[first].data()));
}

// Bit k set where byte k of the 64 at bytes is an "x" or "X".
BITREMAP_AVX2 std::uint64_t XsOf64(const char* bytes) {
    return XMaskOf(Bytes(bytes)) | std::uint64_t{XMaskOf(Bytes(bytes + sizeof(__m256i)))} << 32;
}

// Bit k set where the k-th item from the "x" that is bit 0 of xs has one digit, when they are a
// run of mixed items: where an "x" follows another five bytes on. BMI2's bit extraction takes the
// bits of the items' "x"s from those, whatever their pattern.
BITREMAP_AVX2 std::uint64_t OneDigitItems(std::uint64_t xs) {
    return _pext_u64(xs & xs >> kOneDigitStride, xs);
}

class Avx2Runs {
public:
    BITREMAP_AVX2 explicit Avx2Runs(const NibbleTables& tables)
        : highNibble_(Broadcast(tables.high)), lowNibble_(Broadcast(tables.low)) {}

    // Converts the runs of items from the "x" at position x on, a step at a time, for as long as
    // each item has two hexadecimal digits and the run holds no other "x", and returns where
    // they end: x itself when not even the first eight are such a run. Runs of six bytes a stride,
    // as in "0x1F, 0x02, ", and the lines of a C table, are tried first, without a test before.
    BITREMAP_AVX2 std::size_t ConvertRun(std::string_view input, std::size_t x, ItemWriter& out,
                                         OutputCursor& cursor) const {
        const std::size_t end = ConvertRunOf<6>(input, x, out, cursor, sixes_);
        if (end != x || x + 5 >= input.size() || !IsX(input[x + 5]))
            return end;
        return ConvertRunOf<5>(input, x, out, cursor, fives_);
    }

    // Converts the run of mixed items from the "x" at position x on, a step at a time, and
    // returns where they end: x itself when not even the first step is such a run. Kept out of
    // line, with its own tables in registers; like the steps of ten, it takes the cursor from the
    // writer and leaves it there.
    [[gnu::noinline]] BITREMAP_AVX2 std::size_t ConvertMixed(std::string_view input, std::size_t x,
                                                             ItemWriter& out) const {
        using Shape = MixedShape;
        const StepShuffles<Shape> shuffles;
        const GsAndHs gsAndHs;
        if (x + 2 * kMixedReach > input.size())
            return x;
        OutputCursor next = out.Cursor();
        // The "x"s of the 64 bytes from the step's first, and of the 64 after them: the next
        // step's are made of both, so that where a step starts waits for no load.
        std::uint64_t xs = XsOf64(input.data() + x);
        while (x + 2 * kMixedReach <= input.size()) {
            const char* run = input.data() + x;
            const std::uint64_t after = XsOf64(run + kMixedReach);
            const std::uint64_t oneDigit = OneDigitItems(xs);
            const auto first = static_cast<unsigned>(~oneDigit & (kPatternCount - 1));
            const auto second =
                static_cast<unsigned>(~oneDigit >> kMixedItems & (kPatternCount - 1));
            const std::size_t firstLength = MixedLength(first);
            const std::size_t length = firstLength + MixedLength(second);
            const std::uint64_t expected = kMixed.xs[first] | std::uint64_t{kMixed.xs[second]}
                                                                  << firstLength;
            if ((xs & ((std::uint64_t{2} << length) - 1)) != expected)
                break;
            const __m256i low = Load2(run + firstLength, run);
            const __m256i high = Load2(run + length - 16, run + firstLength - 16);
            const __m256i digits = _mm256_or_si256(
                _mm256_or_si256(
                    _mm256_shuffle_epi8(low, PatternRows(kMixed.firstPicks, first, second)),
                    _mm256_shuffle_epi8(high, PatternRows(kMixed.secondPicks, first, second))),
                PatternRows(kMixed.zeros, first, second));
            const DecodedDigits decoded = Decode(digits, shuffles.classes);
            if (((~decoded.hex & kMixedDigitBytes) |
                 ((decoded.hex | gsAndHs.Of(digits)) & kMixedAfterDigitBytes)) != 0)
                break;
            const Step step = Remapped<Shape>(decoded, shuffles, 0);
            next = out.Room(next, Shape::kRoom);
            next.next = WriteStep<Shape>(step, next.next);
            x += length;
            xs = xs >> length | after << (kMixedReach - length);
        }
        out.Commit(next);
        return x;
    }

private:
    // A step as read: wrong is not zero when it is not two runs of items with two hexadecimal
    // digits each; sources holds each run's output digits and separators in its half, and bit k
    // of shortItems, and of shortItems >> 16, says that item k has one digit.
    struct Step {
        std::uint32_t wrong;
        std::uint32_t shortItems;
        __m256i sources;
    };

    template <class Shape>
    BITREMAP_AVX2 Step ReadStep(const char* run, const StepShuffles<Shape>& shuffles) const {
        constexpr std::size_t kLength = Shape::kRunLength;
        constexpr std::size_t kSecond = Shape::kSecondLoad;
        const __m256i first = Load2(run + kLength, run);
        const __m256i second = Load2(run + kLength + kSecond, run + kSecond);
        const __m256i digits = _mm256_or_si256(_mm256_shuffle_epi8(first, shuffles.firstPicks),
                                               _mm256_shuffle_epi8(second, shuffles.secondPicks));
        const DecodedDigits decoded = Decode(digits, shuffles.classes);
        const std::uint32_t wrong = (XMaskOf(first) ^ RunXs(Shape::kRunStride, 0)) |
                                    (XMaskOf(second) ^ RunXs(Shape::kRunStride, kSecond)) |
                                    ~decoded.hex;
        return Remapped<Shape>(decoded, shuffles, wrong);
    }

    // The step of these digits, high digits in bytes 0 to kRunItems - 1 of each half and low
    // digits in as many bytes after them.
    template <class Shape>
    BITREMAP_AVX2 Step Remapped(const DecodedDigits& decoded, const StepShuffles<Shape>& shuffles,
                                std::uint32_t wrong) const {
        // Bytes 0 to kRunItems - 1 of each half: the results of its items.
        const __m256i results = _mm256_or_si256(
            _mm256_shuffle_epi8(highNibble_, decoded.values),
            _mm256_bsrli_epi128(_mm256_shuffle_epi8(lowNibble_, decoded.values), Shape::kRunItems));
        const __m256i highs = _mm256_and_si256(_mm256_srli_epi16(results, 4), Same(0x0F));
        const __m256i lows = _mm256_and_si256(results, Same(0x0F));
        const auto shortItems = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(highs, _mm256_setzero_si256())));
        const __m256i sources = _mm256_blend_epi32(
            _mm256_shuffle_epi8(shuffles.hexDigits, _mm256_unpacklo_epi8(highs, lows)),
            shuffles.separators, 0b1000'1000);
        return {wrong, shortItems, sources};
    }

    // Long runs go in steps of ten, two at a time while they are there, so that one test and one
    // check of the room serve twenty items; what is left of a run, and a run on which a step of
    // ten fails, goes in a step of eight when it holds eight items. The steps of ten are not tried
    // where the "x" of their last item is missing, as on a line of eight values: they are kept out
    // of line, and only the step of eight is taken in the kernel's loop, with its shuffles kept in
    // registers there.
    template <std::size_t kStride>
    BITREMAP_AVX2 std::size_t ConvertRunOf(std::string_view input, std::size_t x, ItemWriter& out,
                                           OutputCursor& cursor,
                                           const StepShuffles<ShortStep<kStride>>& eights) const {
        constexpr std::size_t kTensLastX = LongStep<kStride>::kLastX;
        if (x + kTensLastX < input.size() && IsX(input[x + kTensLastX])) {
            out.Commit(cursor);
            const std::size_t end = ConvertTens<kStride>(input, x, out);
            cursor = out.Cursor();
            if (end != x)
                return end;
        }
        return ConvertEight<ShortStep<kStride>>(input, x, out, cursor, eights);
    }

    // The cursor is taken from the writer and left there, so that no call takes the address of
    // the kernel loop's own, which then stays in registers.
    template <std::size_t kStride>
    [[gnu::noinline]] BITREMAP_AVX2 std::size_t ConvertTens(std::string_view input, std::size_t x,
                                                            ItemWriter& out) const {
        using Shape = LongStep<kStride>;
        const StepShuffles<Shape> shuffles;
        OutputCursor next = out.Cursor();
        while (x + 2 * Shape::kLength <= input.size()) {
            const char* run = input.data() + x;
            const Step first = ReadStep(run, shuffles);
            const Step second = ReadStep(run + Shape::kLength, shuffles);
            if ((first.wrong | second.wrong) != 0)
                break;
            next = out.Room(next, Shape::kOutput + Shape::kRoom);
            next.next = WriteStep<Shape>(second, WriteStep<Shape>(first, next.next));
            x += 2 * Shape::kLength;
        }
        while (x + Shape::kLength <= input.size()) {
            const Step step = ReadStep(input.data() + x, shuffles);
            if (step.wrong != 0)
                break;
            next = out.Room(next, Shape::kRoom);
            next.next = WriteStep<Shape>(step, next.next);
            x += Shape::kLength;
        }
        out.Commit(next);
        return x;
    }

    template <class Shape>
    BITREMAP_AVX2 std::size_t ConvertEight(std::string_view input, std::size_t x, ItemWriter& out,
                                           OutputCursor& cursor,
                                           const StepShuffles<Shape>& shuffles) const {
        if (x + Shape::kLength > input.size())
            return x;
        const Step step = ReadStep(input.data() + x, shuffles);
        if (step.wrong != 0)
            return x;
        cursor = out.Room(cursor, Shape::kRoom);
        cursor.next = WriteStep<Shape>(step, cursor.next);
        return x + Shape::kLength;
    }

    // Writes the items of a step at out, and returns their end.
    template <class Shape>
    BITREMAP_AVX2 static char* WriteStep(const Step& step, char* out) {
        out = WriteRun<Shape>(_mm256_permute4x64_epi64(step.sources, 0x44),
                              step.shortItems & Shape::kRunMask, out);
        return WriteRun<Shape>(_mm256_permute4x64_epi64(step.sources, 0xEE),
                               step.shortItems >> 16 & Shape::kRunMask, out);
    }

    // Writes the items of a run whose digits and separators are in both halves of source at
    // out, and returns their end.
    template <class Shape>
    BITREMAP_AVX2 static char* WriteRun(__m256i source, std::uint32_t shortItems, char* out) {
        const __m256i layout = _mm256_load_si256(
            reinterpret_cast<const __m256i*>(kRunLayouts<Shape::kRunItems>[shortItems].data()));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_shuffle_epi8(source, layout));
        return out + Shape::kRunItems * ItemLength(0xFF) -
               static_cast<std::size_t>(std::popcount(shortItems));
    }

    __m256i highNibble_;
    __m256i lowNibble_;
    StepShuffles<ShortStep<6>> sixes_;
    StepShuffles<ShortStep<5>> fives_;
};

// The "x" of the last item of runs that end at end: six bytes before it when the item has two
// digits and was taken at a stride of six; five bytes before it otherwise, and that byte, the last
// of the item before it in every run the kernel takes, holds none.
std::size_t LastXOfRunEndingAt(std::string_view input, std::size_t end) {
    return IsX(input[end - kTwoDigitStride]) ? end - kTwoDigitStride : end - kOneDigitStride;
}

} // namespace

// The kernel: passes over the blocks without an "x", and converts the runs of items, of two
// digits or mixed, that start at the first "x" of a block, for as long as there are such; returns
// where it stopped, the start of the block whose first "x" starts no run, so that a line of no
// runs at all shows as a line that the kernel takes nothing of.
BITREMAP_AVX2 __attribute__((flatten)) std::size_t
ConvertAvx2(std::string_view input, std::size_t from, const NibbleTables& tables, ItemWriter& out,
            std::size_t& lastX) {
    constexpr std::size_t kBlock = 32;
    // A line shorter than a block, as typed, is not worth the kernel's tables.
    if (from + kBlock > input.size())
        return from;
    const Avx2Runs runs(tables);
    const bool mixedSteps = VectorKernelTakesMixedSteps();
    // In local variables, which the stores of the items cannot change.
    OutputCursor cursor = out.Cursor();
    std::size_t runsEnd = std::string_view::npos;
    std::size_t p = from;
    while (p + kBlock <= input.size()) {
        const std::uint32_t xs = XMaskOf(Bytes(input.data() + p));
        if (xs == 0) {
            p += kBlock;
            continue;
        }
        const std::size_t run = p + static_cast<std::size_t>(std::countr_zero(xs));
        std::size_t end = runs.ConvertRun(input, run, out, cursor);
        if (end == run) {
            if (!mixedSteps)
                break;
            out.Commit(cursor);
            end = runs.ConvertMixed(input, run, out);
            cursor = out.Cursor();
            if (end == run)
                break;
        }
        runsEnd = end;
        p = end;
    }
    out.Commit(cursor);
    if (runsEnd != std::string_view::npos)
        lastX = LastXOfRunEndingAt(input, runsEnd);
    return p;
}

} // namespace bitremap

#endif
