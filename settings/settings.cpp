// SPDX-License-Identifier: MIT
#include "settings/settings.h"

#include "settings/file_system.h"
#include "settings/format.h"
#include "settings/messages.h"

#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace bitremap {

namespace {

constexpr std::string_view kFileName = "savc";
// Enough for every usual file at once, little enough to hold for a file of any size.
constexpr std::size_t kReadChunkSize = 64 * 1024;

// The absolute path the messages name. When the working directory is gone there is none, and
// the relative name is the best that can be said.
std::string FullPath(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    return (error ? file : absolute).lexically_normal().string();
}

// Runs action; a failure of the file system becomes the SettingsError that message words.
template <typename Action, typename Message>
decltype(auto) Attempt(Action&& action, Message&& message) {
    try {
        return action();
    } catch (const file_system::Error& error) {
        throw SettingsError(message(error));
    }
}

// Reads no further than the lines need, so that a huge file costs no more than its first lines.
SettingsLines ReadLines(const std::filesystem::path& file) {
    file_system::InputFile input(file);
    LineSplitter splitter;
    std::vector<char> buffer(kReadChunkSize);
    for (;;) {
        const std::size_t count = input.Read(buffer);
        if (count == 0 || !splitter.Feed({buffer.data(), count}))
            return std::move(splitter).Lines();
    }
}

} // namespace

void LoadSettings(MappingTable& table) {
    LoadSettings(table, std::filesystem::path());
}

void LoadSettings(MappingTable& table, const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / kFileName;
    if (file_system::KindOf(file) != file_system::Kind::file)
        return;
    const SettingsLines lines = Attempt([&] { return ReadLines(file); },
                                        [&](const file_system::Error& error) {
                                            return CannotOpenMessage(FullPath(file), error.what());
                                        });
    FillTable(table, lines);
}

void SaveSettings(const MappingTable& table) {
    SaveSettings(table, std::filesystem::path());
}

// The new content goes to a file of its own beside the old one and takes its place only when it
// is all on the disk, so that a failed save leaves the old file, or no file, exactly as it was.
void SaveSettings(const MappingTable& table, const std::filesystem::path& folder) {
    // Refused before the file is touched, so that the file keeps the table it had.
    const SettingsLines lines = LinesOf(table);
    if (const std::optional<std::size_t> line = FirstUnstorableLine(lines))
        throw SettingsError(UnstorableEntryMessage(EntryNameOf(*line)));

    const std::filesystem::path file = folder / kFileName;
    const auto cannot_create = [&](const file_system::Error& error) {
        return CannotCreateMessage(FullPath(file), error.what());
    };
    const auto input_output = [](const file_system::Error& error) {
        return InputOutputMessage(error.failure(), error.code());
    };
    const auto stream_write = [](const file_system::Error&) {
        return std::string(kStreamWriteError);
    };

    // A link stays a link: the file it leads to is the one replaced.
    const std::filesystem::path target =
        Attempt([&] { return file_system::FollowLinks(file); }, cannot_create);
    const file_system::Kind kind = file_system::KindOf(target);
    // A folder in the way is refused just as the system refuses to create a file over it.
    if (kind == file_system::Kind::folder)
        throw SettingsError(InputOutputMessage(file_system::Failure::access_denied, 0));
    const bool exists = kind == file_system::Kind::file;
    // Replacing a file that its owner made read-only would go round the owner's will.
    if (exists)
        Attempt([&] { file_system::CheckWritable(target); }, cannot_create);

    // Creating the missing file has the input/output error texts; an existing one, the others.
    const auto cannot_begin = [&](const file_system::Error& error) {
        return exists ? cannot_create(error) : input_output(error);
    };
    std::optional<file_system::ReplacementFile> replacement;
    Attempt([&] { replacement.emplace(target); }, cannot_begin);
    Attempt(
        [&] {
            replacement->Write(FileContent(lines));
            replacement->Finish();
        },
        stream_write);
    Attempt([&] { replacement->ReplaceTarget(); }, cannot_create);
}

} // namespace bitremap
