// SPDX-License-Identifier: MIT
#pragma once

// Internal to the conversion, not installed.
//
// The integer reading without exceptions, for code that reads many texts and reports only the
// first failure itself.

#include <cstdint>
#include <optional>
#include <string_view>

namespace bitremap {

// The value of a text as ReadInteger reads it, or nothing when it is not an integer.
std::optional<std::int32_t> TryReadInteger(std::string_view text);

} // namespace bitremap
