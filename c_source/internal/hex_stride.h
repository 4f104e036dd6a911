// SPDX-License-Identifier: MIT
#pragma once

// Internal to the C reader, not installed.
//
// "0x3E, 0x51, 0x49, 0x45, 0x3E", the way most fonts write their values, read five at a time: the
// bytes compared with that pattern sixteen at once, and the values and letter cases of all five
// decoded together, without a branch on their digits (thirty-two at once where the processor has
// AVX2). The vector reads and the plain one give the same for any bytes; the plain one is what a
// processor without SSE2 runs, and what the vector ones are checked against.

#include "c_source/integer_literal.h"
#include "c_source/internal/hex_literal.h"
#include "c_source/internal/pp_number.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bitremap {

// The literals of a stride, each of "0x" or "0X" and two hexadecimal digits, this many bytes from
// one to the next: the literal, a comma and a blank.
constexpr std::size_t kHexStride = 6;
constexpr std::size_t kHexStrideLiterals = 5;
// The bytes of a stride's pattern, up to its last literal's end.
constexpr std::size_t kHexStridePattern = (kHexStrideLiterals - 1) * kHexStride + 4;
// The bytes a stride's read looks at: its pattern's, and the one after its last literal.
constexpr std::size_t kHexStrideReach = kHexStridePattern + 1;
// The bytes a stride's read may load, as one block of AVX2.
constexpr std::size_t kHexStrideLoad = 32;

struct HexStride {
    // The literals read from the start: a literal counts when it and every literal before it is
    // followed by ", ", or, for the last, when the byte after it ends the pp-number.
    std::size_t count = 0;
    // Each literal's value and the case of its first letter digit, at its first digit's place.
    alignas(32) std::array<std::uint8_t, kHexStrideLoad> values{};
    alignas(32) std::array<LetterCase, kHexStrideLoad> cases{};

    TwoHexDigits Literal(std::size_t k) const {
        return {values[k * kHexStride + 2], cases[k * kHexStride + 2]};
    }
};

// Reads the stride at text, of kHexStrideReach bytes, literal by literal.
inline HexStride ReadHexStridePlain(const char* text) {
    HexStride read;
    for (std::size_t k = 0; k < kHexStrideLiterals; ++k) {
        const char* const literal = text + k * kHexStride;
        const bool last = k + 1 == kHexStrideLiterals;
        const bool ended =
            last ? EndsNumber(literal[3], literal[4]) : literal[4] == ',' && literal[5] == ' ';
        if (!StartsWithTwoHexDigits(literal) || !ended)
            break;
        const TwoHexDigits digits = ReadTwoHexDigits(literal);
        read.values[k * kHexStride + 2] = digits.value;
        read.cases[k * kHexStride + 2] = digits.letters;
        ++read.count;
    }
    return read;
}

#if defined(__SSE2__)

namespace hex_stride {

// The pattern of a stride's bytes: where each byte is fixed, and with which value once the case
// bit is set where an x may be either case; the digits' places hold 0.
struct Pattern {
    std::array<char, kHexStrideLoad> fixed{};
    std::array<char, kHexStrideLoad> caseBits{};
    std::array<char, kHexStrideLoad> digits{};
};

constexpr Pattern MakePattern() {
    Pattern pattern;
    for (std::size_t k = 0; k < kHexStrideLoad; ++k) {
        switch (k % kHexStride) {
        case 0:
            pattern.fixed[k] = '0';
            break;
        case 1:
            pattern.fixed[k] = 'x';
            pattern.caseBits[k] = 0x20;
            break;
        case 2:
        case 3:
            pattern.digits[k] = -1;
            break;
        case 4:
            pattern.fixed[k] = ',';
            break;
        default:
            pattern.fixed[k] = ' ';
            break;
        }
    }
    return pattern;
}
// The pattern goes on past the stride's end; what a read finds there is not looked at.
inline constexpr Pattern kPattern = MakePattern();

// The SSE2 read takes the pattern as two blocks of sixteen bytes, which overlap.
constexpr std::size_t kSecondBlock = kHexStridePattern - 16;

inline __m128i Load(const char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

inline __m128i Same(char c) {
    return _mm_set1_epi8(c);
}

// The bytes from first to last: moved so that first is the signed range's bottom, below the
// range's length from there.
inline __m128i InRange(__m128i bytes, char first, char last) {
    const __m128i moved = _mm_add_epi8(bytes, Same(static_cast<char>(0x80 - first)));
    return _mm_cmplt_epi8(moved, Same(static_cast<char>(-0x80 + (last - first + 1))));
}

} // namespace hex_stride

// The literals counted from the start of the stride at text, whose bytes match the pattern where
// matches has their bits set.
inline std::size_t HexStrideCount(const char* text, std::uint32_t matches) {
    const auto firstOther = static_cast<std::size_t>(
        std::countr_zero((~matches & ((1u << kHexStridePattern) - 1)) | (1u << kHexStridePattern)));
    if (firstOther < kHexStridePattern)
        return firstOther / kHexStride;
    return kHexStrideLiterals - !EndsNumber(text[kHexStridePattern - 1], text[kHexStridePattern]);
}

static_assert(static_cast<int>(LetterCase::none) == 0 &&
                  static_cast<int>(LetterCase::lower) == static_cast<int>(LetterCase::upper) - 1,
              "the vector read makes a case of its letter bit and case bit");

// Compares the sixteen bytes at block, offset bytes into the stride, with the pattern there, and
// writes their values and cases at values and cases: a mask of the bytes that match.
inline std::uint32_t ReadHexStrideBlock(const char* block, std::size_t offset, std::uint8_t* values,
                                        LetterCase* cases) {
    using namespace hex_stride;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i digitPlaces = Load(kPattern.digits.data() + offset);
    const __m128i caseBit = Same(0x20);
    const __m128i fixed =
        _mm_cmpeq_epi8(_mm_or_si128(bytes, Load(kPattern.caseBits.data() + offset)),
                       Load(kPattern.fixed.data() + offset));
    const __m128i hex =
        _mm_or_si128(InRange(bytes, '0', '9'), InRange(_mm_or_si128(bytes, caseBit), 'a', 'f'));
    // A letter digit has bit 0x40 and is worth its low four bits and 9; the case bit tells lower
    // from upper. Each digit's value moved to the high half of its byte, or'ed with the next
    // byte's, gives a literal's value at its first digit's place, and its first letter's case
    // there too, taken from the next byte where the first is no letter.
    const __m128i letters =
        _mm_and_si128(digitPlaces, _mm_cmpeq_epi8(_mm_and_si128(bytes, Same(0x40)), Same(0x40)));
    const __m128i nibbles =
        _mm_add_epi8(_mm_and_si128(bytes, Same(0x0F)), _mm_and_si128(letters, Same(9)));
    const __m128i lower = _mm_cmpeq_epi8(_mm_and_si128(bytes, caseBit), caseBit);
    const __m128i digitCases =
        _mm_and_si128(letters, _mm_add_epi8(Same(static_cast<char>(LetterCase::upper)), lower));
    const __m128i firstCases =
        _mm_or_si128(digitCases, _mm_and_si128(_mm_cmpeq_epi8(digitCases, _mm_setzero_si128()),
                                               _mm_srli_si128(digitCases, 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(values),
                     _mm_or_si128(_mm_slli_epi16(nibbles, 4), _mm_srli_si128(nibbles, 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cases), firstCases);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_or_si128(_mm_andnot_si128(digitPlaces, fixed), _mm_and_si128(digitPlaces, hex))));
}

// The same, sixteen bytes at once.
inline HexStride ReadHexStride(const char* text) {
    using hex_stride::kSecondBlock;
    HexStride read;
    const std::uint32_t first = ReadHexStrideBlock(text, 0, read.values.data(), read.cases.data());
    const std::uint32_t second =
        ReadHexStrideBlock(text + kSecondBlock, kSecondBlock, read.values.data() + kSecondBlock,
                           read.cases.data() + kSecondBlock);
    read.count = HexStrideCount(text, first | second << kSecondBlock);
    return read;
}

#else

inline HexStride ReadHexStride(const char* text) {
    return ReadHexStridePlain(text);
}

#endif

#if defined(__GNUC__) && defined(__x86_64__)
#define BITREMAP_HEX_STRIDE_AVX2 1
// The same, the thirty-two bytes at once; for processors with AVX2 alone. Declared with the
// target of its definition, which GCC would otherwise take for a second version of it.
__attribute__((target("avx2"))) HexStride ReadHexStrideAvx2(const char* text);
#endif

// The stride read that this processor runs best, which reads kHexStrideLoad bytes.
using HexStrideRead = HexStride (*)(const char* text);
HexStrideRead ChosenHexStrideRead();

} // namespace bitremap
