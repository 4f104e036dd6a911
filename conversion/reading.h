// SPDX-License-Identifier: MIT
#pragma once

// The integer reading without exceptions, for code that reads many texts and reports only the
// first failure itself.

#include <cstdint>
#include <optional>
#include <string_view>

namespace bitremap {

// The value of a text as ReadInteger reads it, or nothing when it is not an integer.
std::optional<std::int32_t> TryReadInteger(std::string_view text);

// The bit of a position: 1 << (position mod 32), cut to eight bits.
constexpr std::uint8_t MaskOfPosition(std::int32_t position) {
    return static_cast<std::uint8_t>((1u << (static_cast<std::uint32_t>(position) & 31u)) & 0xFFu);
}

} // namespace bitremap
