// SPDX-License-Identifier: MIT
#pragma once

// Internal to the conversion, not installed.
//
// What an "x" is, and the "x"s of 64 bytes of a line as one mask. Which bytes are an "x" does
// not depend on the token, since every "x" starts a value and no digit is one, so that the fast
// scan finds the "x"s of a block all at once and no search waits for the value before it.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bitremap {

// Every "x" or "X" starts a value. Setting the case bit turns "X" into "x" and no other byte into
// "x", so that one comparison finds both.
constexpr char kCaseBit = 0x20;

constexpr bool IsX(char c) {
    return (c | kCaseBit) == 'x';
}

constexpr std::size_t kBlock = 64;

constexpr std::size_t kWord = sizeof(std::uint64_t);

// Eight bytes as a number whose lowest byte is the first of them.
inline std::uint64_t LoadWord(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof(word));
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t reversed = 0;
        for (std::size_t k = 0; k < kWord; ++k, word >>= 8)
            reversed = reversed << 8 | (word & 0xFF);
        word = reversed;
    }
    return word;
}

// The 8 × 8 matrix of bits whose byte r is row r, bit c its column c, transposed: bit 8r + c
// goes to 8c + r. Three steps swap the two halves of 2 × 2, 4 × 4 and then 8 × 8 blocks.
inline std::uint64_t TransposeBits(std::uint64_t m) {
    std::uint64_t t = (m ^ (m >> 7)) & 0x00AA00AA00AA00AA;
    m ^= t ^ (t << 7);
    t = (m ^ (m >> 14)) & 0x0000CCCC0000CCCC;
    m ^= t ^ (t << 14);
    t = (m ^ (m >> 28)) & 0x00000000F0F0F0F0;
    m ^= t ^ (t << 28);
    return m;
}

// 0xFF for an "x" or "X", 0 for every other byte: a mask, which the compiler makes of a vector
// comparison, where a choice between two values would be a branch.
inline std::uint8_t AllOnesAtX(char c) {
    return static_cast<std::uint8_t>(-static_cast<int>(IsX(c)));
}

// The bit of the row of each byte of a block, when it is taken as eight rows of eight bytes.
constexpr std::array<std::uint8_t, kBlock> MakeRowBits() {
    std::array<std::uint8_t, kBlock> bits{};
    for (std::size_t k = 0; k < kBlock; ++k)
        bits[k] = static_cast<std::uint8_t>(1u << (k / kWord));
    return bits;
}

constexpr auto kRowBit = MakeRowBits();

// Bit k set where byte k of the 64 bytes at bytes is an "x" or "X", for any processor. The
// bytes are taken as eight rows of eight: each "x" is marked with the bit of its row, and the
// rows ORed into one word give a matrix of bits whose byte c holds column c. Transposed, its
// byte r holds row r, bit c for the byte at 8r + c: the bits in the order of the bytes. Each
// step does the same to every byte or word, so that the compiler can do many at once.
inline std::uint64_t PortableXsOfBlock(const char* bytes) {
    constexpr std::size_t kRows = kBlock / kWord;
    std::array<std::uint8_t, kBlock> marks;
    for (std::size_t k = 0; k < kBlock; ++k)
        marks[k] = kRowBit[k] & AllOnesAtX(bytes[k]);
    std::uint64_t columns = 0;
    for (std::size_t row = 0; row < kRows; ++row)
        columns |= LoadWord(marks.data() + row * kWord);
    return TransposeBits(columns);
}

#if defined(__SSE2__)
// The same mask with SSE2, which every x86-64 processor has: one comparison and one byte mask
// for each 16 bytes, in half the instructions of the portable form.
inline std::uint64_t Sse2XsOfBlock(const char* bytes) {
    constexpr std::size_t kPart = 16;
    const __m128i caseBit = _mm_set1_epi8(kCaseBit);
    const __m128i x = _mm_set1_epi8('x');
    std::uint64_t xs = 0;
    for (std::size_t part = 0; part < kBlock / kPart; ++part) {
        const __m128i chars =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + part * kPart));
        const __m128i isX = _mm_cmpeq_epi8(_mm_or_si128(chars, caseBit), x);
        xs |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(isX))} << part * kPart;
    }
    return xs;
}
#endif

// The mask of the 64 bytes at bytes, in the fastest form that this build has.
inline std::uint64_t XsOfBlock(const char* bytes) {
#if defined(__SSE2__)
    return Sse2XsOfBlock(bytes);
#else
    return PortableXsOfBlock(bytes);
#endif
}

} // namespace bitremap
