// SPDX-License-Identifier: MIT
// Two glyphs of a 5x8 font, one byte per column.
#pragma once
#include <cstdint>

static const uint8_t font[] = {
    0x3E, 0x51, 0x49, 0x45, 0x3E, // '0'
    0x00, 0x42, 0x7F, 0x40, 0x00, // '1'
};
