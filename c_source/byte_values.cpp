// SPDX-License-Identifier: MIT
#include "c_source/c_source.h"
#include "conversion/conversion.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bitremap {

namespace {

// Each value's item as the conversion writes its results: RemapByte through the table that
// changes nothing gives the program's own notation, "0x3E" or "0x0".
const std::array<std::string, 256>& Items() {
    static const std::array<std::string, 256> items = [] {
        constexpr char kHex[] = "0123456789ABCDEF";
        const MappingTable identity;
        std::array<std::string, 256> all;
        for (unsigned value = 0; value < all.size(); ++value) {
            const char digits[] = {kHex[value >> 4], kHex[value & 15]};
            all[value] = RemapByte(std::string_view(digits, 2), identity) + ", ";
        }
        return all;
    }();
    return items;
}

} // namespace

std::string ByteValuesAsItems(std::string_view text) {
    CSourceReader reader;
    std::vector<CValue> values;
    reader.Read(text, values);
    reader.Finish(values);
    std::string items;
    for (const CValue& value : values)
        items += Items()[value.value];
    return items;
}

} // namespace bitremap
