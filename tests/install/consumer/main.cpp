// SPDX-License-Identifier: MIT
#include "conversion/conversion.h"
#include "settings/settings.h"

#include <filesystem>
#include <iostream>

// Converts the worked example with the reversed table, after a save and a load in the folder
// given as the argument, and prints the result.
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
}
