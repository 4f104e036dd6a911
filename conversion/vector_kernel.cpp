// SPDX-License-Identifier: MIT
// The vector kernels of the conversion of a line, for x86 processors: AVX2 where the processor
// has it, SSE2 otherwise; no kernel elsewhere, where the plain scan converts every line.
//
// What a kernel takes: a block of 32 (AVX2) or 16 (SSE2) bytes in which every "x" or "X" is
// followed by two hexadecimal digits (0-9, A-F, a-f), as in "0x1F, 0x02,0x3 x44", on a table
// whose sixteen entries all read. Why that is exact: a digit is one byte, so the second digit is
// the character after the first; two digits make the token, whatever it held, and two digits
// always read; and with every entry read, remapping is the OR of the nibble tables. The bytes
// between the items are never looked at beyond the test for "x", since an "x" is a character of
// its own however the bytes around it decode.
//
// Runs of items a stride of six apart, as in "0x1F, 0x02, 0x3C, ", are the common case and go
// faster still: the AVX2 kernel takes ten such items at a time where each "x" has two hexadecimal
// digits and the four bytes after them hold no "x", which is the same rule for a fixed layout.
//
// What it leaves: a block with any other "x" (one with a G or H, with fewer than two digits, with
// a character of another script after it, or one whose token grows) goes to the plain scan,
// which then also gives the exact first error; so do the last bytes of the line, which a block's
// look-ahead of two bytes would read past, and every line on a table with an entry that does not
// read.

#include "conversion/line.h"

#include <array>
#include <bit>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define BITREMAP_X86_KERNELS 1
#endif

namespace bitremap {

#if defined(BITREMAP_X86_KERNELS)

namespace {

// The kernels' common loop; Blocks says how one block is looked at. Returns where it stopped.
template <class Blocks>
std::size_t ConvertBlocks(std::string_view input, std::size_t from, const Blocks& blocks,
                          ItemWriter& out, std::size_t& lastX) {
    constexpr std::size_t kSize = Blocks::kSize;
    // The digits of an "x" in a block's last byte are the two bytes after the block.
    constexpr std::size_t kReach = kSize + 2;
    // In a block that a kernel takes, two "x"s are at least three bytes apart.
    constexpr std::size_t kMostItems = (kSize + 2) / 3;
    constexpr std::size_t kShortItem = ItemLength(0);
    OutputCursor cursor = out.Cursor();
    std::size_t p = from;
    while (p + kReach <= input.size()) {
        const char* block = input.data() + p;
        const std::uint32_t xs = blocks.XMask(block);
        if (xs == 0) {
            p += kSize;
            continue;
        }
        if constexpr (Blocks::kTakesRuns) {
            const std::size_t run = p + static_cast<std::size_t>(std::countr_zero(xs));
            if (blocks.TakesRun(input, run)) {
                const std::size_t end = blocks.ConvertRun(input, run, out, cursor, lastX);
                if (end != run) {
                    p = end;
                    continue;
                }
            }
        }
        if ((xs & ~blocks.TwoDigitMask(block)) != 0)
            break;
        std::array<std::uint8_t, kSize> results;
        const std::uint32_t longs = blocks.StoreResults(block, xs, results.data());
        cursor = out.Room(cursor, RoomForItems(kMostItems));
        // The lengths come from the mask of long items, not from the items in memory, so that
        // where the next block's items go does not wait for this block's results to be stored.
        for (std::uint32_t rest = xs; rest != 0; rest &= rest - 1) {
            const int k = std::countr_zero(rest);
            WriteItem(cursor.next, results[static_cast<std::size_t>(k)]);
            cursor.next += kShortItem + (longs >> k & 1);
        }
        lastX = p + 31 - static_cast<std::size_t>(std::countl_zero(xs));
        p += kSize;
    }
    out.Commit(cursor);
    return p;
}

// --- AVX2 ---------------------------------------------------------------------------------------

#define BITREMAP_AVX2 __attribute__((target("avx2")))

BITREMAP_AVX2 __m256i Bytes(const char* data) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
}

BITREMAP_AVX2 __m256i Same(std::uint8_t byte) {
    return _mm256_set1_epi8(static_cast<char>(byte));
}

// A 16-entry table in both halves, for _mm256_shuffle_epi8.
BITREMAP_AVX2 __m256i Broadcast(const std::array<std::uint8_t, 16>& table) {
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

// All ones in each byte from base to base + span, zero in the others.
BITREMAP_AVX2 __m256i InRange(__m256i bytes, std::uint8_t base, std::uint8_t span) {
    const __m256i offset = _mm256_sub_epi8(bytes, Same(base));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, Same(span)), offset);
}

// The tables of a nibble indexed by the low four bits of its digit character: a decimal digit's
// low bits are its value, a letter's ("A"-"F", "a"-"f") are its value less nine.
struct CharacterTables {
    __m256i decimal;
    __m256i letter;
};

BITREMAP_AVX2 CharacterTables ByCharacter(const std::array<std::uint8_t, 16>& nibble) {
    std::array<std::uint8_t, 16> decimal{};
    std::array<std::uint8_t, 16> letter{};
    for (std::size_t k = 0; k < 10; ++k)
        decimal[k] = nibble[k];
    for (std::size_t k = 1; k <= 6; ++k)
        letter[k] = nibble[k + 9];
    return {Broadcast(decimal), Broadcast(letter)};
}

// What the digit characters give through their tables; letters have bit 6 set, digits not.
BITREMAP_AVX2 __m256i Look(__m256i digits, const CharacterTables& tables) {
    const __m256i isLetter = _mm256_slli_epi16(digits, 1);
    return _mm256_blendv_epi8(_mm256_shuffle_epi8(tables.decimal, digits),
                              _mm256_shuffle_epi8(tables.letter, digits), isLetter);
}

// A run of items written "xNN" + four bytes without an "x", as in "0x1F, 0x02, 0x3C, ", is
// taken ten items at a time, five in each half of a vector: their digits are gathered, decoded
// and remapped together, and each five output items are laid out by one shuffle, chosen by which
// of them have one digit, and written with one store.
constexpr std::size_t kRunItems = 5;
constexpr std::size_t kRunStride = 6;
constexpr std::size_t kRunLength = kRunItems * kRunStride;
// Where the "x"s of five items lie among the first kRunLength bytes of a run.
constexpr std::uint32_t kRunXs = 0b000001'000001'000001'000001'000001;
constexpr std::uint32_t kRunBytes = (1u << kRunLength) - 1;
// The five items of a run are read by two loads of sixteen bytes, from the first digit of the
// first and of the fourth item; the ten items of a step are two runs.
constexpr std::size_t kSecondLoad = 3 * kRunStride;
constexpr std::size_t kStepLength = 2 * kRunLength;
constexpr std::size_t kStepReach = kRunLength + kSecondLoad + 1 + 16;

// The layout of five items in the output: the source holds the items' digits, high and low, in
// bytes 0 to 9, then "0x, ". Bit k of shortItems says that item k has one digit.
constexpr std::size_t kDigitsOfRun = 2 * kRunItems;
constexpr std::array<std::uint8_t, 32> RunLayout(unsigned shortItems) {
    std::array<std::uint8_t, 32> layout{};
    for (auto& byte : layout)
        byte = 0x80; // zero
    std::size_t k = 0;
    for (std::size_t item = 0; item < kRunItems; ++item) {
        const auto digit = static_cast<std::uint8_t>(2 * item);
        layout[k++] = kDigitsOfRun;     // "0"
        layout[k++] = kDigitsOfRun + 1; // "x"
        if ((shortItems >> item & 1) == 0)
            layout[k++] = digit;
        layout[k++] = digit + 1;
        layout[k++] = kDigitsOfRun + 2; // ","
        layout[k++] = kDigitsOfRun + 3; // " "
    }
    return layout;
}

constexpr std::array<std::array<std::uint8_t, 32>, 1u << kRunItems> MakeRunLayouts() {
    std::array<std::array<std::uint8_t, 32>, 1u << kRunItems> layouts{};
    for (unsigned shortItems = 0; shortItems < layouts.size(); ++shortItems)
        layouts[shortItems] = RunLayout(shortItems);
    return layouts;
}

alignas(32) constexpr auto kRunLayouts = MakeRunLayouts();

// A shuffle that picks, in each half, the bytes at the given offsets into the first five bytes and
// zeroes the rest; -1 picks nothing.
BITREMAP_AVX2 __m256i Picks(std::array<std::int8_t, kRunItems> offsets) {
    const __m128i half = _mm_setr_epi8(offsets[0], offsets[1], offsets[2], offsets[3], offsets[4],
                                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm256_broadcastsi128_si256(half);
}

BITREMAP_AVX2 __m256i Load2(const char* high, const char* low) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high),
                               reinterpret_cast<const __m128i*>(low));
}

class Avx2Blocks {
public:
    static constexpr std::size_t kSize = 32;
    static constexpr bool kTakesRuns = true;

    BITREMAP_AVX2 explicit Avx2Blocks(const NibbleTables& tables)
        : high_(ByCharacter(tables.high)), low_(ByCharacter(tables.low)) {}

    BITREMAP_AVX2 std::uint32_t XMask(const char* block) const {
        const __m256i lower = _mm256_or_si256(Bytes(block), Same(0x20));
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(lower, Same('x'))));
    }

    BITREMAP_AVX2 std::uint32_t TwoDigitMask(const char* block) const {
        return HexMask(Bytes(block + 1)) & HexMask(Bytes(block + 2));
    }

    // Whether the input holds two runs of five items from its "x" at position x on.
    BITREMAP_AVX2 bool TakesRun(std::string_view input, std::size_t x) const {
        const char* run = input.data() + x;
        return x + kStepReach <= input.size() && (XMask(run) & kRunBytes) == kRunXs &&
               (XMask(run + kRunLength) & kRunBytes) == kRunXs;
    }

    // Converts the runs of items from the "x" at position x on, ten at a time, for as long as
    // they have two hexadecimal digits each, and returns where they end. lastX becomes the last
    // "x" converted.
    BITREMAP_AVX2 std::size_t ConvertRun(std::string_view input, std::size_t x, ItemWriter& out,
                                         OutputCursor& cursor, std::size_t& lastX) const {
        const __m256i firstHigh = Picks({0, 6, 12, -1, -1});
        const __m256i secondHigh = Picks({-1, -1, -1, 0, 6});
        const __m256i firstLow = Picks({1, 7, 13, -1, -1});
        const __m256i secondLow = Picks({-1, -1, -1, 1, 7});
        const __m256i hexDigits = _mm256_broadcastsi128_si256(_mm_setr_epi8(
            '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'));
        const __m256i separators = _mm256_broadcastsi128_si256(
            _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '0', 'x', ',', ' ', 0, 0));
        constexpr std::uint32_t kFive = (1u << kRunItems) - 1;
        constexpr std::uint32_t kTen = kFive | kFive << 16;
        do {
            // Each half holds one run: the digits of its first three items, or of its last two.
            const char* run = input.data() + x + 1;
            const __m256i first = Load2(run + kRunLength, run);
            const __m256i second = Load2(run + kRunLength + kSecondLoad, run + kSecondLoad);
            const __m256i high = _mm256_or_si256(_mm256_shuffle_epi8(first, firstHigh),
                                                 _mm256_shuffle_epi8(second, secondHigh));
            const __m256i low = _mm256_or_si256(_mm256_shuffle_epi8(first, firstLow),
                                                _mm256_shuffle_epi8(second, secondLow));
            if ((HexMask(high) & HexMask(low) & kTen) != kTen)
                break;
            const __m256i results = _mm256_or_si256(Look(high, high_), Look(low, low_));
            const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi16(results, 4), Same(0x0F));
            const auto shortItems = static_cast<std::uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(highNibbles, _mm256_setzero_si256())));
            const __m256i highChars = _mm256_shuffle_epi8(hexDigits, highNibbles);
            const __m256i lowChars =
                _mm256_shuffle_epi8(hexDigits, _mm256_and_si256(results, Same(0x0F)));
            // Digits in bytes 0 to 9 of each half; bytes 10 to 15 are zero after the shifts.
            const __m256i digits = _mm256_srli_si256(
                _mm256_slli_si256(_mm256_unpacklo_epi8(highChars, lowChars), 6), 6);
            const __m256i sources = _mm256_or_si256(digits, separators);
            WriteRun(_mm256_permute4x64_epi64(sources, 0x44), shortItems & kFive, out, cursor);
            WriteRun(_mm256_permute4x64_epi64(sources, 0xEE), shortItems >> 16 & kFive, out,
                     cursor);
            lastX = x + kStepLength - kRunStride;
            x += kStepLength;
        } while (TakesRun(input, x));
        return x;
    }

    // Stores in results[k] the result of an "x" at byte k, and returns the mask of the results
    // above 15, whose items have two digits.
    BITREMAP_AVX2 std::uint32_t StoreResults(const char* block, std::uint32_t,
                                             std::uint8_t* results) const {
        const __m256i remapped =
            _mm256_or_si256(Look(Bytes(block + 1), high_), Look(Bytes(block + 2), low_));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(results), remapped);
        const __m256i highNibble = _mm256_and_si256(remapped, Same(0xF0));
        return ~static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(highNibble, _mm256_setzero_si256())));
    }

private:
    // Writes the five items of a run whose digits and separators are in both halves of source.
    BITREMAP_AVX2 static void WriteRun(__m256i source, std::uint32_t shortItems, ItemWriter& out,
                                       OutputCursor& cursor) {
        const __m256i layout =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(kRunLayouts[shortItems].data()));
        cursor = out.Room(cursor, sizeof(__m256i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cursor.next),
                            _mm256_shuffle_epi8(source, layout));
        cursor.next +=
            kRunItems * ItemLength(0xFF) - static_cast<std::size_t>(std::popcount(shortItems));
    }

    BITREMAP_AVX2 static std::uint32_t HexMask(__m256i bytes) {
        const __m256i decimal = InRange(bytes, '0', 9);
        const __m256i letter = InRange(_mm256_or_si256(bytes, Same(0x20)), 'a', 5);
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(decimal, letter)));
    }

    CharacterTables high_;
    CharacterTables low_;
};

BITREMAP_AVX2 __attribute__((flatten)) std::size_t
ConvertAvx2(std::string_view input, std::size_t from, const NibbleTables& tables, ItemWriter& out,
            std::size_t& lastX) {
    return ConvertBlocks(input, from, Avx2Blocks(tables), out, lastX);
}

// --- SSE2 ---------------------------------------------------------------------------------------

// SSE2 has no byte shuffle: it finds the blocks and decodes their digits, and each item is
// remapped through the nibble tables one by one.
__m128i Bytes16(const char* data) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
}

__m128i Same16(std::uint8_t byte) {
    return _mm_set1_epi8(static_cast<char>(byte));
}

// All ones in each byte from base to base + span, zero in the others.
__m128i InRange16(__m128i bytes, std::uint8_t base, std::uint8_t span) {
    const __m128i offset = _mm_sub_epi8(bytes, Same16(base));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, Same16(span)), offset);
}

// A hexadecimal digit's value in each byte, and the mask of the bytes that are one.
struct Decoded {
    __m128i values;
    std::uint32_t hex;
};

Decoded Decode(__m128i bytes) {
    const __m128i decimal = InRange16(bytes, '0', 9);
    const __m128i lower = _mm_or_si128(bytes, Same16(0x20));
    const __m128i letter = InRange16(lower, 'a', 5);
    const __m128i values =
        _mm_or_si128(_mm_and_si128(decimal, _mm_sub_epi8(bytes, Same16('0'))),
                     _mm_and_si128(letter, _mm_sub_epi8(lower, Same16('a' - 10))));
    return {values, static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(decimal, letter)))};
}

class Sse2Blocks {
public:
    static constexpr std::size_t kSize = 16;
    static constexpr bool kTakesRuns = false;

    explicit Sse2Blocks(const NibbleTables& tables) : tables_(tables) {}

    static std::uint32_t XMask(const char* block) {
        const __m128i lower = _mm_or_si128(Bytes16(block), Same16(0x20));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lower, Same16('x'))));
    }

    static std::uint32_t TwoDigitMask(const char* block) {
        return Decode(Bytes16(block + 1)).hex & Decode(Bytes16(block + 2)).hex;
    }

    // Stores in results[k] the result of an "x" at byte k, and returns the mask of the results
    // above 15. The digits are decoded together; each is at most 15, so the shift moves no bit
    // into the next byte.
    std::uint32_t StoreResults(const char* block, std::uint32_t xs, std::uint8_t* results) const {
        const __m128i high = Decode(Bytes16(block + 1)).values;
        const __m128i low = Decode(Bytes16(block + 2)).values;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(results),
                         _mm_or_si128(_mm_slli_epi16(high, 4), low));
        std::uint32_t longs = 0;
        for (std::uint32_t rest = xs; rest != 0; rest &= rest - 1) {
            const int k = std::countr_zero(rest);
            results[k] = tables_.Remap(results[k]);
            longs |= std::uint32_t{HasTwoDigits(results[k])} << k;
        }
        return longs;
    }

private:
    const NibbleTables& tables_;
};

std::size_t ConvertSse2(std::string_view input, std::size_t from, const NibbleTables& tables,
                        ItemWriter& out, std::size_t& lastX) {
    return ConvertBlocks(input, from, Sse2Blocks(tables), out, lastX);
}

} // namespace

Kernel Avx2Kernel() {
    return __builtin_cpu_supports("avx2") ? &ConvertAvx2 : nullptr;
}

// Every x86-64 processor has SSE2.
Kernel Sse2Kernel() {
    return &ConvertSse2;
}

#else

Kernel Avx2Kernel() {
    return nullptr;
}

Kernel Sse2Kernel() {
    return nullptr;
}

#endif

} // namespace bitremap
