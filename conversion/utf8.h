// SPDX-License-Identifier: MIT
#pragma once

// Where a UTF-8 character ends, the one rule about UTF-8 that both the conversion (an "x" counts
// characters) and the settings file (which tells UTF-8 from Windows-1251) apply. Kept apart from
// conversion.h so that code which needs only this rule includes nothing else.

#include <cstddef>
#include <string_view>

namespace bitremap {

// The length of the well-formed UTF-8 sequence at the start of text, or 0 when text is empty or
// starts with none. Well-formed means the shortest form, no surrogate and nothing past U+10FFFF,
// which the range allowed for the second byte decides. Throws nothing.
constexpr std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    const unsigned lead = byte(0);
    if (text.empty())
        return 0;
    if (lead < 0x80)
        return 1;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF)
            return 0;
    return length;
}

} // namespace bitremap
