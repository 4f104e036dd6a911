// SPDX-License-Identifier: MIT
#pragma once

// The conversion of a line as plainly as it can be said, character by character, with RemapByte
// for every value: what the fast conversion is compared with.

#include "conversion/conversion.h"
#include "conversion/text_rules.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bitremap {

// The characters of a text: a well-formed UTF-8 sequence is one, and so is every other byte.
inline std::vector<std::string_view> Characters(std::string_view text) {
    std::vector<std::string_view> characters;
    while (!text.empty()) {
        const std::size_t length = std::max<std::size_t>(1, Utf8SequenceLength(text));
        characters.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return characters;
}

inline bool InDigitSet(std::string_view character) {
    if (character.size() != 1)
        return false;
    const char c = character[0];
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h');
}

// Every "x" or "X" takes the next character as a new token and the one after it as an appended
// digit, each only when it is in the digit set, and converts the token. Throws RemapByte's error
// for the first value that fails.
inline std::string ReferenceConvert(std::string_view input, const MappingTable& table) {
    const std::vector<std::string_view> characters = Characters(input);
    const auto at = [&](std::size_t i) {
        return i < characters.size() ? characters[i] : std::string_view{};
    };
    std::string token;
    std::string output;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (characters[i] != "x" && characters[i] != "X")
            continue;
        if (InDigitSet(at(i + 1)))
            token = at(i + 1);
        if (InDigitSet(at(i + 2)))
            token += at(i + 2);
        output += RemapByte(token, table) + ", ";
    }
    return output;
}

} // namespace bitremap
