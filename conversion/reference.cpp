// SPDX-License-Identifier: MIT
// Written for reading, not for speed: nothing here is shared with the fast scan or the kernel
// but RemapByte and the UTF-8 rule, so that a fault in their tuning cannot hide in both.

#include "conversion/reference.h"

#include "conversion/conversion.h"
#include "conversion/joined_text.h"
#include "conversion/utf8.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bitremap {

namespace {

// The characters of a text: a well-formed UTF-8 sequence is one, and so is every other byte.
std::vector<std::string_view> Characters(std::string_view text) {
    std::vector<std::string_view> characters;
    while (!text.empty()) {
        const std::size_t length = std::max<std::size_t>(1, Utf8SequenceLength(text));
        characters.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return characters;
}

// The characters that a token takes: the hexadecimal digits, and G and H, whose reading fails.
bool InDigitSet(std::string_view character) {
    if (character.size() != 1)
        return false;
    const char c = character[0];
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h');
}

} // namespace

void ScanTokensPlainly(std::string_view input,
                       const std::function<void(std::size_t, std::string_view)>& each) {
    const std::vector<std::string_view> characters = Characters(input);
    const auto at = [&](std::size_t i) {
        return i < characters.size() ? characters[i] : std::string_view{};
    };
    std::string token;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (characters[i] != "x" && characters[i] != "X")
            continue;
        if (InDigitSet(at(i + 1)))
            token = JoinedText({at(i + 1)});
        if (InDigitSet(at(i + 2)))
            token += at(i + 2);
        each(i, token);
    }
}

std::string ConvertTextPlainly(std::string_view input, const MappingTable& table) {
    std::string output;
    ScanTokensPlainly(input, [&](std::size_t, std::string_view token) {
        output += RemapByte(token, table) + ", ";
    });
    return output;
}

} // namespace bitremap
