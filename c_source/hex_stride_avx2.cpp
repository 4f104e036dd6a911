// SPDX-License-Identifier: MIT
// The stride read for processors with AVX2, and the choice of the stride read at run time: the
// stride's 29 bytes fit in one block of 32, so that they are compared and decoded in one pass
// rather than in the two overlapping blocks of the SSE2 read. Its shifts by one byte stay in their
// half of the block, which is all that the literals need: none has its two digits in different
// halves (their first digits are at 2, 8, 14, 20 and 26).

#include "c_source/internal/hex_stride.h"

#if defined(BITREMAP_HEX_STRIDE_AVX2)
#include <immintrin.h>
#endif

namespace bitremap {

#if defined(BITREMAP_HEX_STRIDE_AVX2)

namespace {

#define BITREMAP_AVX2 __attribute__((target("avx2")))

BITREMAP_AVX2 __m256i Load(const char* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

BITREMAP_AVX2 __m256i Same(char c) {
    return _mm256_set1_epi8(c);
}

// As the SSE2 read's InRange.
BITREMAP_AVX2 __m256i InRange(__m256i bytes, char first, char last) {
    const __m256i moved = _mm256_add_epi8(bytes, Same(static_cast<char>(0x80 - first)));
    return _mm256_cmpgt_epi8(Same(static_cast<char>(-0x80 + (last - first + 1))), moved);
}

} // namespace

BITREMAP_AVX2 HexStride ReadHexStrideAvx2(const char* text) {
    using hex_stride::kPattern;
    const __m256i bytes = Load(text);
    const __m256i digitPlaces = Load(kPattern.digits.data());
    const __m256i caseBit = Same(0x20);
    const __m256i fixed = _mm256_cmpeq_epi8(_mm256_or_si256(bytes, Load(kPattern.caseBits.data())),
                                            Load(kPattern.fixed.data()));
    const __m256i hex = _mm256_or_si256(InRange(bytes, '0', '9'),
                                        InRange(_mm256_or_si256(bytes, caseBit), 'a', 'f'));
    const __m256i letters = _mm256_and_si256(
        digitPlaces, _mm256_cmpeq_epi8(_mm256_and_si256(bytes, Same(0x40)), Same(0x40)));
    const __m256i nibbles =
        _mm256_add_epi8(_mm256_and_si256(bytes, Same(0x0F)), _mm256_and_si256(letters, Same(9)));
    const __m256i lower = _mm256_cmpeq_epi8(_mm256_and_si256(bytes, caseBit), caseBit);
    const __m256i digitCases = _mm256_and_si256(
        letters, _mm256_add_epi8(Same(static_cast<char>(LetterCase::upper)), lower));
    const __m256i firstCases = _mm256_or_si256(
        digitCases, _mm256_and_si256(_mm256_cmpeq_epi8(digitCases, _mm256_setzero_si256()),
                                     _mm256_srli_si256(digitCases, 1)));
    HexStride read;
    _mm256_store_si256(
        reinterpret_cast<__m256i*>(read.values.data()),
        _mm256_or_si256(_mm256_slli_epi16(nibbles, 4), _mm256_srli_si256(nibbles, 1)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(read.cases.data()), firstCases);
    const auto matches = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_andnot_si256(digitPlaces, fixed), _mm256_and_si256(digitPlaces, hex))));
    read.count = HexStrideCount(text, matches);
    return read;
}

HexStrideRead ChosenHexStrideRead() {
    return __builtin_cpu_supports("avx2") ? &ReadHexStrideAvx2 : &ReadHexStride;
}

#else

HexStrideRead ChosenHexStrideRead() {
    return &ReadHexStride;
}

#endif

} // namespace bitremap
