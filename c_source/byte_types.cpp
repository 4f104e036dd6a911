// SPDX-License-Identifier: MIT
#include "c_source/internal/byte_types.h"

#include <algorithm>
#include <array>

namespace bitremap {

bool IsByteTypeName(std::string_view identifier) {
    static constexpr std::array<std::string_view, 20> kNames = {
        "char",  "char8_t", "uint8_t", "uint_least8_t", "uint_fast8_t", "u8",       "u_int8_t",
        "__u8",  "uint8",   "Uint8",   "UINT8",         "byte",         "BYTE",     "u_char",
        "uchar", "UCHAR",   "guint8",  "guchar",        "prog_uchar",   "prog_char"};
    // prog_uint8_t of avr-libc, and the byte types of font libraries such as u8g_fntpgm_uint8_t.
    return std::find(kNames.begin(), kNames.end(), identifier) != kNames.end() ||
           identifier.ends_with("_uint8_t");
}

} // namespace bitremap
