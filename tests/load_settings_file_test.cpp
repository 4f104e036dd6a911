// SPDX-License-Identifier: MIT
// A settings file loaded by its path, as bitremap-convert --settings FILE loads it.

#include "settings/settings.h"
#include "tests/support/files.h"
#include "tests/support/settings_files.h"
#include "tests/support/table_printer.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace bitremap {
namespace {

// Writes files into a temporary folder and loads them by full path, checking either the rows they
// fill or the exact error. FailsWith compares the whole SettingsError message, so an expected text
// must carry the same path string that the load was given.
auto FailsWith(const std::string& text) {
    return ::testing::ThrowsMessage<SettingsError>(::testing::StrEq(text));
}

TEST(LoadSettingsFileTest, LoadsAFileOfAnyName) {
    TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "mirrored.table";
    WriteBytes(file, kOldFile);
    MappingTable table;
    LoadSettingsFile(table, file);
    EXPECT_EQ(table.rows[0].source, "old a1");
    EXPECT_EQ(table.rows[7].destination, "old h2");
}

TEST(LoadSettingsFileTest, ReadsTheFileAsLoadSettingsDoes) {
    TemporaryFolder folder;
    // A lone LF and a lone CR each end a line, and the last line needs no end, so this holds three
    // lines.
    WriteBytes(folder.path() / "savc", "1\n2\r3");
    MappingTable byFolder;
    LoadSettings(byFolder, folder.path());
    MappingTable byPath;
    LoadSettingsFile(byPath, folder.path() / "savc");
    EXPECT_EQ(byPath, byFolder);
    // Consecutive lines fill the sources of consecutive rows: the third line lands in rows[2], and
    // rows[3], past the end of the text, is empty.
    EXPECT_EQ(byPath.rows[2].source, "3");
    EXPECT_EQ(byPath.rows[3].source, "");
}

TEST(LoadSettingsFileTest, AMissingFileIsAnErrorAndLeavesTheTable) {
    TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "nosuch";
    MappingTable table;
    EXPECT_THAT([&] { LoadSettingsFile(table, file); },
                FailsWith("Cannot open file \"" + file.string() + "\". No such file or directory"));
    EXPECT_EQ(table, MappingTable());
    // A missing parent folder gives the same reason as a missing file.
    EXPECT_THAT([&] { LoadSettingsFile(table, folder.path() / "missing" / "savc"); },
                FailsWith("Cannot open file \"" + (folder.path() / "missing" / "savc").string() +
                          "\". No such file or directory"));
}

TEST(LoadSettingsFileTest, AFolderIsAnError) {
    TemporaryFolder folder;
    MappingTable table;
    // A folder named by path throws, whereas LoadSettings with a receiver returns false when
    // "savc" is a folder.
    EXPECT_THAT([&] { LoadSettingsFile(table, folder.path()); },
                FailsWith("Cannot open file \"" + folder.path().string() + "\". Is a directory"));
}

} // namespace
} // namespace bitremap
