// SPDX-License-Identifier: MIT
#include "settings/encoding.h"

#include "conversion/utf8.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bitremap {

namespace {

// The most bytes that one UTF-8 character takes.
constexpr std::size_t kLongestCharacter = 4;
// A line longer than this takes the room the rest of the file could need in one step.
constexpr std::size_t kLongLine = 64 * 1024;
// A long line takes at most this many times the room that it fills so far in one step.
constexpr std::size_t kMostAhead = 16;

// The characters of Windows-1251's bytes 0x80 to 0xFF. Byte 0x98 has none there and keeps the
// C1 control character of its own number, so that no byte is ever lost.
constexpr std::array<char32_t, 128> kWindows1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // 0xF8
};

unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

// Every character of Windows-1251 lies below U+10000, so three bytes at most.
void AppendUtf8(std::string& text, char32_t character) {
    if (character < 0x80) {
        text += static_cast<char>(character);
    } else if (character < 0x800) {
        text += static_cast<char>(0xC0 | (character >> 6));
        text += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (character >> 12));
        text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (character & 0x3F));
    }
}

char32_t Windows1251Character(char c) {
    return Byte(c) < 0x80 ? char32_t{Byte(c)} : kWindows1251High[Byte(c) - 0x80];
}

std::size_t Utf8Length(char32_t character) {
    return character < 0x80 ? 1 : character < 0x800 ? 2 : 3;
}

std::string Windows1251ToUtf8(std::string_view line) {
    std::size_t length = 0;
    for (const char c : line)
        length += Utf8Length(Windows1251Character(c));
    std::string text;
    text.reserve(length);
    for (const char c : line)
        AppendUtf8(text, Windows1251Character(c));
    return text;
}

// How many bytes text begins with that are ASCII, or a few less; thirty-two at a time where the
// processor looks at sixteen at once, else eight, as a line may be megabytes long and is most
// often digits alone.
std::size_t AsciiPrefixLength(std::string_view text) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    std::size_t at = 0;
#if defined(__SSE2__)
    const auto highBits = [&](std::size_t from) {
        return _mm_movemask_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from)));
    };
    for (; at + 32 <= text.size(); at += 32) {
        if ((highBits(at) | highBits(at + 16)) != 0)
            return at;
    }
#endif
    for (std::uint64_t word; at + sizeof word <= text.size(); at += sizeof word) {
        std::memcpy(&word, text.data() + at, sizeof word);
        if ((word & kHighBits) != 0)
            break;
    }
    return at;
}

// How many bytes text begins with that are well-formed UTF-8: shortest forms only, no
// surrogates, nothing past U+10FFFF.
std::size_t Utf8PrefixLength(std::string_view text) {
    std::size_t at = AsciiPrefixLength(text);
    while (at < text.size()) {
        const std::size_t length = Utf8SequenceLength(text.substr(at));
        if (length == 0)
            break;
        at += length;
    }
    return at;
}

// Whether text, a character's first bytes but fewer than its first byte asks for, could still
// become a well-formed one. Whichever range the second byte must lie in, one of these bytes
// lies in it, and every one of them may follow as a third or fourth.
bool CouldBeginCharacter(std::string_view text) {
    for (const char next : {'\x80', '\x90', '\xA0'}) {
        std::string completed(text);
        completed.append(kLongestCharacter - 1, next);
        if (Utf8SequenceLength(completed) > text.size())
            return true;
    }
    return false;
}

// The room a line takes when it outgrows what it has. A line longer than kLongLine takes the room
// that the rest of the file could need in one step, but never more than kMostAhead times what it
// holds: a file may claim far more than it holds.
std::size_t RoomFor(std::size_t size, std::size_t mostToCome, std::size_t given) {
    if (size <= kLongLine)
        return size;
    return std::max(size, std::min(kMostAhead * size, given + mostToCome));
}

// A line that is not UTF-8 is decoded in pieces of this many bytes, as it arrived.
constexpr std::size_t kWindows1251Piece = 64 * 1024;

} // namespace

void LineDecoder::Append(std::string_view bytes, std::size_t mostToCome) {
    if (windows1251_)
        return GiveWindows1251(bytes);
    bytes = CompleteCut(bytes, mostToCome);
    if (windows1251_ || bytes.empty())
        return;
    const std::size_t valid = Utf8PrefixLength(bytes);
    const std::string_view rest = bytes.substr(valid);
    if (rest.empty()) {
        GiveUtf8(bytes, mostToCome);
    } else if (rest.size() < kLongestCharacter && CouldBeginCharacter(rest)) {
        GiveUtf8(bytes.substr(0, valid), mostToCome);
        cut_ = rest;
    } else {
        SwitchToWindows1251(bytes);
    }
}

// Ends a character that the last piece cut with the first bytes of this one, and returns what is
// left of bytes.
std::string_view LineDecoder::CompleteCut(std::string_view bytes, std::size_t mostToCome) {
    if (cut_.empty())
        return bytes;
    const std::size_t taken = std::min(bytes.size(), kLongestCharacter - cut_.size());
    std::string character = cut_ + std::string(bytes.substr(0, taken));
    const std::size_t length = Utf8SequenceLength(character);
    if (length > cut_.size()) {
        bytes.remove_prefix(length - cut_.size());
        cut_.clear();
        character.resize(length);
        GiveUtf8(character, mostToCome);
    } else if (taken == bytes.size() && CouldBeginCharacter(character)) {
        cut_ = std::move(character);
        bytes = {};
    } else {
        const std::string notGiven = cut_ + std::string(bytes);
        cut_.clear();
        SwitchToWindows1251(notGiven);
        bytes = {};
    }
    return bytes;
}

void LineDecoder::GiveUtf8(std::string_view utf8, std::size_t mostToCome) {
    if (utf8.empty())
        return;
    receiver_.Append(utf8, RoomFor(given_ + utf8.size(), mostToCome, given_));
    given_ += utf8.size();
}

void LineDecoder::SwitchToWindows1251(std::string_view notGiven) {
    const std::string given = receiver_.TakeBack();
    given_ = 0;
    windows1251_ = true;
    GiveWindows1251(given);
    GiveWindows1251(notGiven);
}

void LineDecoder::GiveWindows1251(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += kWindows1251Piece) {
        const std::string utf8 = Windows1251ToUtf8(bytes.substr(at, kWindows1251Piece));
        receiver_.Append(utf8, given_ + utf8.size());
        given_ += utf8.size();
    }
}

void LineDecoder::EndLine() {
    if (!cut_.empty()) {
        // A character that the line's end cuts shows the line to be no UTF-8.
        const std::string notGiven = std::exchange(cut_, {});
        SwitchToWindows1251(notGiven);
    }
    receiver_.EndLine();
    given_ = 0;
    windows1251_ = false;
}

namespace {

// The one line that DecodeLine decodes.
class OneLine final : public SettingsReceiver {
public:
    void Append(std::string_view utf8, std::size_t) override { text.append(utf8); }
    std::string TakeBack() override { return std::exchange(text, {}); }
    void EndLine() override {}

    std::string text;
};

} // namespace

std::string DecodeLine(std::string_view line) {
    OneLine decoded;
    LineDecoder decoder(decoded);
    decoder.Append(line, line.size());
    decoder.EndLine();
    return std::move(decoded.text);
}

} // namespace bitremap
