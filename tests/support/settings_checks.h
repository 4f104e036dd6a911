// SPDX-License-Identifier: MIT
#pragma once

// What the tests of the settings file share: a table as its sixteen texts, the paths that the
// messages name, a load or a save to hand to a matcher, and the matcher for a failure's exact
// text. Needs GoogleTest and GoogleMock, which its users link themselves.

#include "settings/format.h"
#include "settings/settings.h"
#include "tests/support/files.h"
#include "tests/support/settings_files.h"
#include "tests/support/table_printer.h"

#include <cstddef>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace bitremap {

// The sixteen texts in file order: a1 … h1, a2 … h2.
using Texts = std::vector<std::string>;

inline Texts TextsOf(const MappingTable& table) {
    Texts texts;
    for (std::size_t line = 0; line < kSettingsLineCount; ++line)
        texts.push_back(table.entry(line));
    return texts;
}

inline MappingTable TableOf(const Texts& texts) {
    MappingTable table;
    for (std::size_t line = 0; line < kSettingsLineCount; ++line)
        table.entry(line) = texts.at(line);
    return table;
}

// texts followed by empty ones up to sixteen.
inline Texts Padded(Texts texts) {
    texts.resize(kSettingsLineCount);
    return texts;
}

inline const Texts kDefaultTexts = TextsOf(MappingTable{});

inline std::string Repeated(std::string_view text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

// Each text followed by CR LF.
inline std::string CrLfLines(const Texts& texts) {
    std::string result;
    for (const std::string& text : texts)
        result += text + "\r\n";
    return result;
}

// An old "savc" longer than any new one, which a rewrite where it is must cut.
inline const std::string kLongOldFile =
    std::string(kOldFile) + Repeated("longer than the new file\r\n", 10);

// Writes kLongOldFile as "savc" in folder, with permission bits 0640, and returns its path.
inline std::filesystem::path WriteLongOldFile(const std::filesystem::path& folder) {
    std::filesystem::path file = folder / "savc";
    WriteBytes(file, kLongOldFile);
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    return file;
}

inline std::filesystem::perms PermissionsOf(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions();
}

inline std::string SettingsPath(const std::filesystem::path& folder) {
    return (folder / "savc").string();
}

// text with PATH replaced by the path of "savc" in folder and FOLDER by the folder's own.
inline std::string WithPaths(std::string text, const std::filesystem::path& folder) {
    if (const std::size_t at = text.find("PATH"); at != std::string::npos)
        text.replace(at, 4, SettingsPath(folder));
    if (const std::size_t at = text.find("FOLDER"); at != std::string::npos)
        text.replace(at, 6, folder.string() + "/");
    return text;
}

// The working directory of the process for the life of this object.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& path)
        : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() {
        std::error_code error;
        std::filesystem::current_path(old_, error);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path old_;
};

// The descriptors this process has open.
inline std::size_t OpenDescriptorCount() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator()));
}

// A case of a table of cases is shown and named by its name.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

inline constexpr auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

// A load into table, and a save of a copy of table, from and to folder, for EXPECT_THAT.
inline auto Loading(MappingTable& table, const std::filesystem::path& folder) {
    return [&table, folder] { LoadSettings(table, folder); };
}
inline auto Saving(const MappingTable& table, const std::filesystem::path& folder) {
    return [table, folder] { SaveSettings(table, folder); };
}

// A receiver of a load's lines that writes down every call it gets, each piece as it came, and
// gives back what it was given when asked to.
class RecordingReceiver final : public SettingsReceiver {
public:
    void Append(std::string_view utf8, std::size_t room) override {
        calls.push_back("append " + std::string(utf8));
        rooms.push_back(room);
        current_ += utf8;
    }
    std::string TakeBack() override {
        calls.push_back("take back");
        return std::exchange(current_, {});
    }
    void EndLine() override {
        calls.push_back("end");
        lines.push_back(std::exchange(current_, {}));
    }

    std::vector<std::string> calls;
    std::vector<std::size_t> rooms; // of each append
    Texts lines;                    // each line as it ended

private:
    std::string current_;
};

// Matches a call that throws SettingsError with exactly this text.
inline auto FailsWith(const std::string& text) {
    return testing::ThrowsMessage<SettingsError>(testing::StrEq(text));
}

// Saves the default table in folder: the save must succeed where outcome is empty and fail with
// exactly that text otherwise.
inline void ExpectDefaultSaveEndsIn(const std::string& outcome,
                                    const std::filesystem::path& folder) {
    if (outcome.empty())
        EXPECT_NO_THROW(SaveSettings(MappingTable{}, folder));
    else
        EXPECT_THAT(Saving(MappingTable{}, folder), FailsWith(outcome));
}

} // namespace bitremap
