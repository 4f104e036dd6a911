// SPDX-License-Identifier: MIT
#pragma once

// The table's sixteen entry texts kept between runs in the file "savc": sources of rows a to h,
// then their destinations, one line each, every line ended by CR LF.

#include "conversion/conversion.h"

#include <filesystem>

namespace bitremap {

// Thrown when the settings file cannot be read or written; the message is the text shown to the
// user.
class SettingsError : public Error {
public:
    using Error::Error;
};

// Fills the table from "savc" in the current working directory, or in folder, when that file
// exists; otherwise leaves it as it is. Throws SettingsError when the file cannot be opened.
void LoadSettings(MappingTable& table);
void LoadSettings(MappingTable& table, const std::filesystem::path& folder);

// Fills the table from the settings file at path, whatever its name. Throws SettingsError when
// it cannot be opened, and also when it does not exist, since it was asked for by name.
void LoadSettingsFile(MappingTable& table, const std::filesystem::path& path);

// Writes the table to "savc" in the current working directory, or in folder. A failed save
// leaves the file as it was. Throws SettingsError when it cannot be written.
void SaveSettings(const MappingTable& table);
void SaveSettings(const MappingTable& table, const std::filesystem::path& folder);

} // namespace bitremap
