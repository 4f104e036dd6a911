// SPDX-License-Identifier: MIT
// The vector kernel for x86 processors with AVX-512 and its byte compression (VBMI2).
//
// What the kernel takes: every "x" or "X" that has a value of its own, wherever it stands: a
// hexadecimal digit (0-9, A-F, a-f) after it, and after that another or a byte that is no digit
// at all, which is any byte but 0-9, A-H and a-h. Why that is exact: a digit is one character of
// one byte, so the second character starts at the byte after the first; a byte that does not
// start one of the digit characters is no digit whatever it is part of; the token is then the
// one or two digits, whatever it held, and always reads; and on a table whose sixteen entries all
// read, remapping is the OR of the nibble tables. Blocks of 64 bytes without an "x" are passed
// over.
//
// What it leaves: the first "x" without an own value (one with a G or H, with no digit after it,
// or one whose token grows) and everything after it goes to the fast scan, which then also gives
// the exact first error; so does every line on a table with an entry that does not read.

#include "conversion/internal/avx512_kernel.h"

#if defined(BITREMAP_AVX512_KERNEL)

#include "conversion/internal/block_xs.h"
#include "conversion/internal/digit_classes.h"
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

#define BITREMAP_AVX512 __attribute__((target("avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

// A step reads a window of 64 bytes and the two after it, where the digits of an "x" in its last
// byte are, and writes the items of each half of the window with one vector, which holds
// kHalfItems items of six bytes at most. The windows follow one another at a fixed distance, so
// that where a step reads never waits for the step before it.
constexpr std::size_t kWindow = 64;
constexpr std::size_t kWindowReach = kWindow + 2;
constexpr std::size_t kHalf = kWindow / 2;
constexpr std::size_t kHalfItems = 10;
constexpr std::size_t kLongItem = ItemLength(0xFF);
static_assert(kHalfItems * kLongItem <= kWindow);
// With "x"s at most every five bytes, as in any line of items, a half holds seven at most.
static_assert(kHalf / 5 + 1 <= kHalfItems);

BITREMAP_AVX512 __m512i Bytes(const char* data) {
    return _mm512_loadu_si512(data);
}

BITREMAP_AVX512 __m512i Same(std::uint8_t byte) {
    return _mm512_set1_epi8(static_cast<char>(byte));
}

// 64 bytes as the vector that they are loaded into.
BITREMAP_AVX512 __m512i Vector(const std::array<std::uint8_t, 64>& bytes) {
    return _mm512_loadu_si512(bytes.data());
}

// Sixteen bytes in each quarter of a vector: a table for _mm512_shuffle_epi8. Loaded from memory,
// since GCC 12 warns wrongly about every intrinsic that broadcasts a part of a vector.
template <class Byte>
constexpr std::array<std::uint8_t, 64> InEachQuarter(const std::array<Byte, 16>& bytes) {
    static_assert(sizeof(Byte) == 1);
    std::array<std::uint8_t, 64> quarters{};
    for (std::size_t k = 0; k < quarters.size(); ++k)
        quarters[k] = static_cast<std::uint8_t>(bytes[k % bytes.size()]);
    return quarters;
}

// The output of kHalfItems items of two digits each, "0x??, " after another, with the digits
// left out: kItemTemplate holds the other bytes, kDigitPicks picks a high digit k from byte k of
// the first source and a low digit from byte k of the second, and bit 6k + 2 of kHighDigits
// marks where the high digit of item k stands.
constexpr std::size_t kHighDigitPlace = 2;
constexpr std::size_t kLowDigitPlace = 3;
constexpr std::uint8_t kSecondSource = 64;

constexpr std::array<std::uint8_t, kWindow> ItemTemplate() {
    std::array<std::uint8_t, kWindow> bytes{};
    for (std::size_t item = 0; item < kHalfItems; ++item) {
        const char* text = "0x??, ";
        for (std::size_t k = 0; k < kLongItem; ++k)
            bytes[item * kLongItem + k] = static_cast<std::uint8_t>(text[k]);
    }
    return bytes;
}

constexpr std::array<std::uint8_t, kWindow> DigitPicks() {
    std::array<std::uint8_t, kWindow> picks{};
    for (std::size_t item = 0; item < kHalfItems; ++item) {
        picks[item * kLongItem + kHighDigitPlace] = static_cast<std::uint8_t>(item);
        picks[item * kLongItem + kLowDigitPlace] = static_cast<std::uint8_t>(kSecondSource + item);
    }
    return picks;
}

constexpr std::uint64_t PlacesInItems(std::size_t place) {
    std::uint64_t places = 0;
    for (std::size_t item = 0; item < kHalfItems; ++item)
        places |= std::uint64_t{1} << (item * kLongItem + place);
    return places;
}

constexpr std::uint64_t kHighDigits = PlacesInItems(kHighDigitPlace);
constexpr std::uint64_t kDigits = kHighDigits | PlacesInItems(kLowDigitPlace);

constexpr auto kItemTemplate = ItemTemplate();
constexpr auto kDigitPicks = DigitPicks();
constexpr auto kHexDigits = InEachQuarter(std::array<char, 16>{
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'});
constexpr auto kHighClasses = InEachQuarter(HighHalfClasses());
constexpr auto kLowClasses = InEachQuarter(LowHalfClasses());

// Bit k set where byte k is an "x" or "X".
BITREMAP_AVX512 std::uint64_t XsOf(__m512i bytes) {
    return _mm512_cmpeq_epi8_mask(_mm512_or_si512(bytes, Same(kCaseBit)), Same('x'));
}

// Bit k set where byte k is a "G", "H", "g" or "h": a character that a token takes but that does
// not read.
BITREMAP_AVX512 std::uint64_t UnreadableDigitsOf(__m512i bytes) {
    const __m512i lower = _mm512_or_si512(bytes, Same(kCaseBit));
    return _mm512_cmpeq_epi8_mask(lower, Same('g')) | _mm512_cmpeq_epi8_mask(lower, Same('h'));
}

class Avx512Items {
public:
    BITREMAP_AVX512 explicit Avx512Items(const NibbleTables& tables)
        : highNibble_(Vector(InEachQuarter(tables.high))),
          lowNibble_(Vector(InEachQuarter(tables.low))), highClasses_(Vector(kHighClasses)),
          lowClasses_(Vector(kLowClasses)), hexDigits_(Vector(kHexDigits)),
          itemTemplate_(Vector(kItemTemplate)), digitPicks_(Vector(kDigitPicks)) {}

    // Converts the "x"s of the window at window up to the first one without an own value, and
    // returns where that one is, kWindow when there is none, or 0 when it is the window's first
    // "x" or the window holds too many "x"s, in which case nothing is written. Reads
    // kWindowReach bytes.
    BITREMAP_AVX512 std::size_t ConvertStep(const char* window, ItemWriter& out,
                                            OutputCursor& cursor, std::size_t& lastX) const {
        const std::uint64_t xs = XsOf(Bytes(window));
        if (xs == 0)
            return kWindow;
        const Digits first = Decode(Bytes(window + 1));
        const __m512i secondBytes = Bytes(window + 2);
        const Digits second = Decode(secondBytes);
        const std::uint64_t withoutOwnValue = xs & (~first.hex | UnreadableDigitsOf(secondBytes));
        const std::uint64_t taken =
            withoutOwnValue == 0 ? xs : xs & ((withoutOwnValue & -withoutOwnValue) - 1);
        const std::uint64_t lowHalf = taken & ((std::uint64_t{1} << kHalf) - 1);
        const std::uint64_t highHalf = taken & ~lowHalf;
        if (taken == 0 || std::popcount(lowHalf) > static_cast<int>(kHalfItems) ||
            std::popcount(highHalf) > static_cast<int>(kHalfItems))
            return 0;
        // A value of one digit is that digit in its low four bits.
        const __m512i highs = _mm512_maskz_mov_epi8(second.hex, first.values);
        const __m512i lows = _mm512_mask_blend_epi8(second.hex, first.values, second.values);
        const __m512i results = _mm512_or_si512(_mm512_shuffle_epi8(highNibble_, highs),
                                                _mm512_shuffle_epi8(lowNibble_, lows));
        cursor = out.Room(cursor, 2 * kWindow);
        cursor.next = WriteItems(results, lowHalf, cursor.next);
        cursor.next = WriteItems(results, highHalf, cursor.next);
        lastX = kWindow - 1 - static_cast<std::size_t>(std::countl_zero(taken));
        return withoutOwnValue == 0 ? kWindow
                                    : static_cast<std::size_t>(std::countr_zero(withoutOwnValue));
    }

private:
    // Characters as hexadecimal digits: each digit's value in the low four bits of values, and
    // bit k of hex set where byte k is a digit.
    struct Digits {
        __m512i values;
        std::uint64_t hex;
    };

    BITREMAP_AVX512 Digits Decode(__m512i characters) const {
        const __m512i highHalves = _mm512_and_si512(_mm512_srli_epi16(characters, 4), Same(0x0F));
        const __m512i highClass = _mm512_shuffle_epi8(highClasses_, highHalves);
        const __m512i lowClass = _mm512_shuffle_epi8(lowClasses_, characters);
        return {_mm512_add_epi8(characters, highClass), _mm512_test_epi8_mask(highClass, lowClass)};
    }

    // Writes the items of the results at the bytes of xs, kHalfItems at most, at out, and returns
    // their end: all of them with two digits from the template, then the high digit of each
    // result below 0x10 left out.
    BITREMAP_AVX512 char* WriteItems(__m512i allResults, std::uint64_t xs, char* out) const {
        const __m512i results = _mm512_maskz_compress_epi8(xs, allResults);
        const auto count = static_cast<std::size_t>(std::popcount(xs));
        const __m512i highs = _mm512_and_si512(_mm512_srli_epi16(results, 4), Same(0x0F));
        const __m512i lows = _mm512_and_si512(results, Same(0x0F));
        const __m512i digits =
            _mm512_permutex2var_epi8(_mm512_shuffle_epi8(hexDigits_, highs), digitPicks_,
                                     _mm512_shuffle_epi8(hexDigits_, lows));
        const __m512i items = _mm512_mask_blend_epi8(kDigits, itemTemplate_, digits);
        const std::uint64_t oneDigit = _mm512_testn_epi8_mask(highs, highs);
        const std::uint64_t kept =
            _bzhi_u64(~_pdep_u64(oneDigit, kHighDigits), static_cast<unsigned>(count * kLongItem));
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(kept, items));
        return out + std::popcount(kept);
    }

    __m512i highNibble_;
    __m512i lowNibble_;
    __m512i highClasses_;
    __m512i lowClasses_;
    __m512i hexDigits_;
    __m512i itemTemplate_;
    __m512i digitPicks_;
};

} // namespace

namespace {

// Whether the "x"s of a window, from its first one on, stand six or five bytes apart as far as
// the window shows them, as in the runs of items that the AVX2 kernel takes faster.
constexpr bool LooksLikeARun(std::uint64_t xs) {
    const int first = std::countr_zero(xs);
    const std::uint64_t seen = ~std::uint64_t{0} >> first;
    const std::uint64_t fromFirst = xs >> first;
    constexpr std::uint64_t kEverySixth = 0x1041041041041041;
    constexpr std::uint64_t kEveryFifth = 0x1084210842108421;
    return fromFirst == (kEverySixth & seen) || fromFirst == (kEveryFifth & seen);
}

} // namespace

// The kernel: hands the runs of items to the AVX2 kernel, and converts the line a window at a
// time elsewhere; returns where it stopped, at the first "x" that it leaves, or at the start of
// the window when that "x" is the window's first, so that a line that it takes nothing of shows
// as such.
BITREMAP_AVX512 __attribute__((flatten)) std::size_t
ConvertAvx512(std::string_view input, std::size_t from, const NibbleTables& tables, ItemWriter& out,
              std::size_t& lastX) {
    const Avx512Items items(tables);
    std::size_t p = from;
    std::size_t last = lastX;
    while (p + kWindowReach <= input.size()) {
        const std::uint64_t xs = XsOf(Bytes(input.data() + p));
        if (xs == 0) {
            p += kWindow;
            continue;
        }
        if (LooksLikeARun(xs)) {
            const std::size_t end = ConvertAvx2(input, p, tables, out, last);
            if (end != p) {
                p = end;
                continue;
            }
        }
        OutputCursor cursor = out.Cursor();
        std::size_t lastInWindow = kWindow;
        const std::size_t stop = items.ConvertStep(input.data() + p, out, cursor, lastInWindow);
        out.Commit(cursor);
        if (lastInWindow != kWindow)
            last = p + lastInWindow;
        p += stop;
        if (stop != kWindow)
            break;
    }
    lastX = last;
    return p;
}

} // namespace bitremap

#endif
