// SPDX-License-Identifier: MIT
#pragma once

// Internal to the conversion, not installed.
//
// The remapping of one value through the table, as RemapByte does it for one value and as the
// conversion of a line does it for many: the rule row by row, and the table read once a line.

#include "conversion/conversion.h"
#include "conversion/internal/integer_reading.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bitremap {

// The mask of a position entry as PositionMask gives it, or nothing when the entry does not read.
// Inline, since a line reads all sixteen entries, and a short line costs little more than that.
inline std::optional<std::uint8_t> TryPositionMask(std::string_view entry) {
    const std::optional<std::int32_t> position = TryReadInteger(entry);
    if (!position)
        return std::nullopt;
    return static_cast<std::uint8_t>((1u << (static_cast<std::uint32_t>(*position) & 31u)) & 0xFFu);
}

// The remapping of one value, row a to h: when the value has every bit of the row's source mask,
// the row's destination mask is ORed into the result. mask(entry) gives an entry's mask or
// throws when the entry does not read; a destination is asked for only when its test holds.
// Only the low eight bits of the value take part, since no mask has a higher bit.
template <class Mask>
std::uint8_t RemapValue(std::uint32_t value, Mask&& mask) {
    std::uint8_t result = 0;
    for (std::size_t row = 0; row < kRowCount; ++row) {
        const std::uint8_t source = mask(SourceEntry(row));
        if ((value & source) == source)
            result |= mask(DestinationEntry(row));
    }
    return result;
}

// A table whose sixteen entries all read is an OR over its rows, so that the result of a value
// v is low[v & 15] | high[v >> 4].
struct NibbleTables {
    std::array<std::uint8_t, 16> low{};
    std::array<std::uint8_t, 16> high{};

    std::uint8_t Remap(std::uint8_t value) const { return low[value & 15] | high[value >> 4]; }
};

// The table as the conversion of one line reads it. Each entry is read once, which gives the
// same results and the same first error as reading it anew for every value, since nothing
// changes the entries during a line; and reading them throws nothing, so that a line without
// any "x" fails on no entry.
class LineTable {
public:
    // Inline, so that the conversion of a short line, which this is much of, makes no call for it.
    explicit LineTable(const MappingTable& table) : table_(table) {
        for (std::size_t entry = 0; entry < kEntryCount; ++entry)
            masks_[entry] = TryPositionMask(table.entry(entry));
        allRead_ = std::all_of(masks_.begin(), masks_.end(),
                               [](const auto& mask) { return mask.has_value(); });
        if (!allRead_)
            return;
        const auto mask = [&](std::size_t entry) { return *masks_[entry]; };
        for (std::uint8_t nibble = 0; nibble < 16; ++nibble) {
            nibbles_.low[nibble] = RemapValue(nibble, mask);
            nibbles_.high[nibble] = RemapValue(nibble << 4u, mask);
        }
    }

    // The nibble tables, or null when an entry does not read.
    const NibbleTables* Nibbles() const { return allRead_ ? &nibbles_ : nullptr; }

    // The result for a value with this low byte. Throws the error of the first entry that the
    // remapping reads and that does not read.
    std::uint8_t Remap(std::uint8_t value) const {
        return allRead_ ? nibbles_.Remap(value) : RemapRowByRow(value);
    }

    // The error of a value whose digits do not read: row a's source is read before the value.
    [[noreturn]] void ThrowForUnreadableValue(std::string_view digits) const;

private:
    std::uint8_t RemapRowByRow(std::uint8_t value) const;

    const MappingTable& table_;
    std::array<std::optional<std::uint8_t>, kEntryCount> masks_;
    bool allRead_ = false;
    NibbleTables nibbles_;
};

} // namespace bitremap
