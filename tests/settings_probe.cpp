// SPDX-License-Identifier: MIT
// One load or save of the settings in a folder, for the tests that need another user than the
// one they run as. Prints the error text, if any, and exits with 1 then.
//
//   settings_probe load|save FOLDER

#include "settings/settings.h"

#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    const std::string_view action = argc > 1 ? argv[1] : "";
    if (argc != 3 || (action != "load" && action != "save")) {
        std::cerr << "usage: settings_probe load|save FOLDER\n";
        return 2;
    }
    bitremap::MappingTable table;
    try {
        if (action == "load")
            bitremap::LoadSettings(table, argv[2]);
        else
            bitremap::SaveSettings(table, argv[2]);
    } catch (const bitremap::SettingsError& error) {
        std::cout << error.what();
        return 1;
    }
    return 0;
}
