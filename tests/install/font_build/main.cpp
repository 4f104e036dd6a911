// SPDX-License-Identifier: MIT
// Prints the values of the font that the build converted.
#include "font_mirrored.h"

#include <cstdio>

int main() {
    for (const uint8_t value : font)
        std::printf("0x%02X ", value);
    std::printf("\n");
}
