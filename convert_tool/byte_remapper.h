// SPDX-License-Identifier: MIT
#pragma once

// A byte's value through the table, as RemapByte gives it, each value read once.

#include "conversion/conversion.h"

#include <array>
#include <cstdint>

namespace bitremap {

class ByteRemapper {
public:
    explicit ByteRemapper(const MappingTable& table) : table_(table) { results_.fill(kUnknown); }

    // What Known gives for a value not yet remapped.
    static constexpr std::int16_t kUnknown = -1;

    // The result of a value remapped before, or kUnknown: a number rather than an optional, which
    // the loop over a font's values would unpack byte by byte.
    std::int16_t Known(std::uint8_t value) const { return results_[value]; }

    // Throws RemapByte's InvalidEntryError the first time a value reads an entry that is no
    // integer, and again each time for that value.
    std::uint8_t Remap(std::uint8_t value) {
        if (results_[value] == kUnknown)
            results_[value] = RemapOnce(value);
        return static_cast<std::uint8_t>(results_[value]);
    }

private:
    std::int16_t RemapOnce(std::uint8_t value) const;

    const MappingTable& table_;
    std::array<std::int16_t, 256> results_;
};

} // namespace bitremap
