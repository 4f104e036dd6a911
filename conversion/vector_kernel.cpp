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
    for (; p + kReach <= input.size(); p += kSize) {
        const char* block = input.data() + p;
        const std::uint32_t xs = blocks.XMask(block);
        if (xs == 0)
            continue;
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

class Avx2Blocks {
public:
    static constexpr std::size_t kSize = 32;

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
