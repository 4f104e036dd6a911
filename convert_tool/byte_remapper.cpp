// SPDX-License-Identifier: MIT
#include "convert_tool/byte_remapper.h"

#include <string_view>

namespace bitremap {

std::int16_t ByteRemapper::RemapOnce(std::uint8_t value) const {
    constexpr char kHex[] = "0123456789ABCDEF";
    const char digits[] = {kHex[value >> 4], kHex[value & 15]};
    // RemapByte's "0x" text reads back as the integer it writes.
    return static_cast<std::int16_t>(ReadInteger(RemapByte(std::string_view(digits, 2), table_)));
}

} // namespace bitremap
