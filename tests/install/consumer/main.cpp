// SPDX-License-Identifier: MIT
#include "c_source/c_source.h"
#include "conversion/conversion.h"
#include "settings/settings.h"

#include <filesystem>
#include <iostream>

// Converts the worked example with the reversed table, after a save and a load in the folder
// given as the argument, and prints the result, and then the values of a line of C.
int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    bitremap::MappingTable reversed;
    for (std::size_t k = 0; k < reversed.rows.size(); ++k)
        reversed.rows[k].destination = std::to_string(7 - k);
    bitremap::SaveSettings(reversed, argv[1]);

    bitremap::MappingTable loaded;
    bitremap::LoadSettings(loaded, argv[1]);
    std::cout << bitremap::ConvertText("0x01, 0x54 0x3", loaded) << '\n';
    std::cout << bitremap::ByteValuesAsItems("const uint8_t a[] = {0x3E}; // 0x12") << '\n';
}
