// SPDX-License-Identifier: MIT
#pragma once

// Internal to the C reader, not installed.

#include <string_view>

namespace bitremap {

// Whether an identifier names a type of one unsigned or plain byte: char (unless with signed),
// unsigned char, char8_t, uint8_t and the names that libraries and SDKs give it (byte, BYTE, u8,
// UINT8, prog_uchar, any name ending in _uint8_t, …). Signed bytes (int8_t, s8) are not: their
// arrays hold numbers below 0, which are no byte values.
bool IsByteTypeName(std::string_view identifier);

} // namespace bitremap
