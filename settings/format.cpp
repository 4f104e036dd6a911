// SPDX-License-Identifier: MIT
#include "settings/format.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bitremap {

namespace {

constexpr std::string_view kLineEndsAndZero{"\r\n\0", 3};

using Word = std::uint64_t;
constexpr Word kEveryByte = 0x0101010101010101;
constexpr Word kHighBits = 0x8080808080808080;

// Whether a byte of word is zero; the test has no false alarms, only its position may be off.
constexpr bool HasZeroByte(Word word) {
    return ((word - kEveryByte) & ~word & kHighBits) != 0;
}

constexpr bool HasLineEndOrZero(Word word) {
    return HasZeroByte(word) || HasZeroByte(word ^ ('\r' * kEveryByte)) ||
           HasZeroByte(word ^ ('\n' * kEveryByte));
}

#if defined(__SSE2__)
// A bit for each of the sixteen bytes at bytes that is CR, LF or zero.
int LineEndsAndZeros(const char* bytes) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')),
                                                    _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))),
                                       _mm_cmpeq_epi8(block, _mm_setzero_si128()));
    return _mm_movemask_epi8(stops);
}
#endif

// Where the first CR, LF or zero byte stands in text, or npos. Thirty-two bytes at a time where
// the processor compares sixteen at once, else a word of eight, since a line may be megabytes
// long.
std::size_t FindLineEndOrZero(std::string_view text) {
    std::size_t at = 0;
#if defined(__SSE2__)
    for (; at + 32 <= text.size(); at += 32) {
        const auto stops = static_cast<std::uint32_t>(LineEndsAndZeros(text.data() + at)) |
                           static_cast<std::uint32_t>(LineEndsAndZeros(text.data() + at + 16))
                               << 16;
        if (stops != 0)
            return at + static_cast<std::size_t>(std::countr_zero(stops));
    }
#endif
    for (Word word; at + sizeof word <= text.size(); at += sizeof word) {
        std::memcpy(&word, text.data() + at, sizeof word);
        if (HasLineEndOrZero(word))
            break;
    }
    return text.find_first_of(kLineEndsAndZero, at);
}

// Appends text and CR LF, with a space for each line break or zero character in text.
void AppendAsOneLine(std::string& content, std::string_view text) {
    for (std::size_t stop; (stop = FindLineEndOrZero(text)) != std::string_view::npos;) {
        content.append(text.substr(0, stop)).append(1, ' ');
        const bool crLf = text.substr(stop, 2) == "\r\n";
        text.remove_prefix(stop + (crLf ? 2 : 1));
    }
    content.append(text).append("\r\n");
}

} // namespace

bool LineSplitter::Feed(std::string_view piece) {
    const std::size_t unfedAfterPiece = unfed_ > piece.size() ? unfed_ - piece.size() : 0;
    unfed_ = unfedAfterPiece;
    while (!complete_ && !piece.empty()) {
        if (afterCr_ && piece.front() == '\n')
            piece.remove_prefix(1);
        afterCr_ = false;
        const std::size_t stop = FindLineEndOrZero(piece);
        decoder_.Append(piece.substr(0, stop), piece.size() + unfedAfterPiece);
        if (stop == std::string_view::npos)
            break;
        const char stopChar = piece[stop];
        piece.remove_prefix(stop + 1);
        if (stopChar == '\0') {
            complete_ = true;
            break;
        }
        EndLine();
        afterCr_ = stopChar == '\r';
    }
    return !complete_;
}

void LineSplitter::Finish() {
    while (ended_ < kSettingsLineCount)
        EndLine();
}

void LineSplitter::EndLine() {
    decoder_.EndLine();
    complete_ = ++ended_ == kSettingsLineCount;
}

void LinesCollector::Append(std::string_view utf8, std::size_t room) {
    if (const std::size_t grown =
            GrownCapacity(current_.size(), utf8.size(), current_.capacity(), room))
        current_.reserve(grown);
    current_.append(utf8);
}

std::string LinesCollector::TakeBack() {
    return std::exchange(current_, {});
}

void LinesCollector::EndLine() {
    if (KeepsTooMuchRoom(current_.size(), current_.capacity()))
        current_.shrink_to_fit();
    lines_[ended_++] = std::exchange(current_, {});
}

SettingsLines LinesOf(const MappingTable& table) {
    SettingsLines lines;
    for (std::size_t line = 0; line < kSettingsLineCount; ++line)
        lines[line] = table.entry(line);
    return lines;
}

void FillTable(MappingTable& table, SettingsLines&& lines) {
    for (std::size_t line = 0; line < kSettingsLineCount; ++line)
        table.entry(line) = std::move(lines[line]);
}

std::string FileContent(const SettingsLines& lines) {
    std::string content;
    for (const std::string& line : lines)
        AppendAsOneLine(content, line);
    return content;
}

} // namespace bitremap
