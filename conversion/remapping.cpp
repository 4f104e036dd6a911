// SPDX-License-Identifier: MIT
// The remapping of one value: the masks of the entries, RemapByte, and the table as the
// conversion of a line reads it.

#include "conversion/internal/remapping.h"

#include "conversion/conversion.h"
#include "conversion/internal/integer_reading.h"
#include "conversion/internal/item.h"
#include "conversion/joined_text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bitremap {

namespace {

// The text that a value's digits are read as.
std::string ValueText(std::string_view digits) {
    return JoinedText({"$", digits});
}

} // namespace

std::uint8_t PositionMask(std::string_view entry) {
    if (const std::optional<std::uint8_t> mask = TryPositionMask(entry))
        return *mask;
    throw InvalidIntegerError(entry);
}

std::string RemapByte(std::string_view digits, const MappingTable& table) {
    const auto mask = [&](std::size_t entry) {
        if (const std::optional<std::uint8_t> read = TryPositionMask(table.entry(entry)))
            return *read;
        throw InvalidEntryError(entry, table.entry(entry));
    };
    // Row a's source is read before the value, and the value before any other entry.
    mask(SourceEntry(0));
    const auto value = static_cast<std::uint32_t>(ReadInteger(ValueText(digits)));
    const Item item = ItemOf(RemapValue(value, mask));
    return std::string(item.text.data(), item.length - kSeparatorLength);
}

std::uint8_t LineTable::RemapRowByRow(std::uint8_t value) const {
    return RemapValue(value, [&](std::size_t entry) {
        if (!masks_[entry])
            throw InvalidEntryError(entry, table_.entry(entry));
        return *masks_[entry];
    });
}

void LineTable::ThrowForUnreadableValue(std::string_view digits) const {
    if (!masks_[SourceEntry(0)])
        throw InvalidEntryError(SourceEntry(0), table_.entry(SourceEntry(0)));
    throw InvalidIntegerError(ValueText(digits));
}

} // namespace bitremap
