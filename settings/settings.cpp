// SPDX-License-Identifier: MIT
#include "settings/settings.h"

#include "settings/file_system.h"
#include "settings/format.h"
#include "settings/messages.h"

#include <cerrno>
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
    LineSplitter splitter(input.Size());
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
    const file_system::Kind kind = file_system::KindOf(file);
    if (kind == file_system::Kind::missing || kind == file_system::Kind::folder)
        return;
    const auto cannot_open = [&](const file_system::Error& error) {
        return CannotOpenMessage(FullPath(file), error.what());
    };
    // A named pipe or a device is never opened: that could wait for ever, or act on the device.
    if (kind == file_system::Kind::other)
        throw SettingsError(cannot_open(file_system::Error(file_system::NotARegularFile())));
    SettingsLines lines = Attempt([&] { return ReadLines(file); }, cannot_open);
    FillTable(table, std::move(lines));
}

void SaveSettings(const MappingTable& table) {
    SaveSettings(table, std::filesystem::path());
}

namespace {

// The texts of a save's failures, each naming the file the user knows.
struct SaveMessages {
    std::string full_path;

    std::string CannotCreate(const file_system::Error& error) const {
        return CannotCreateMessage(full_path, error.what());
    }
    static std::string InputOutput(const file_system::Error& error) {
        return InputOutputMessage(error.failure(), error.code().value());
    }
    static std::string StreamWrite(const file_system::Error&) {
        return std::string(kStreamWriteError);
    }
};

// The new content goes to a file of its own beside the old one and takes its place only when it
// is all on the disk, so that a failed save leaves the old file, or no file, exactly as it was.
// Returns false, with target untouched, where no new file may take the place of the existing
// one; the error that showed it is then in refusal.
bool ReplaceWhole(const std::filesystem::path& target, std::string_view content, bool exists,
                  const SaveMessages& messages, std::optional<file_system::Error>& refusal) {
    // Only an existing file can be rewritten where it is.
    const auto refused = [&](const file_system::Error& error) {
        if (exists && error.ForbidsNewFile())
            refusal = error;
        return refusal.has_value();
    };
    std::optional<file_system::ReplacementFile> replacement;
    try {
        replacement.emplace(target);
    } catch (const file_system::Error& error) {
        if (refused(error))
            return false;
        // Creating the missing file has the input/output error texts; an existing one, the others.
        throw SettingsError(exists ? messages.CannotCreate(error) : messages.InputOutput(error));
    }
    Attempt(
        [&] {
            replacement->Write(content);
            replacement->Finish();
        },
        SaveMessages::StreamWrite);
    try {
        replacement->ReplaceTarget();
    } catch (const file_system::Error& error) {
        // A sticky folder lets only a file's owner replace it.
        if (refused(error))
            return false;
        throw SettingsError(messages.CannotCreate(error));
    }
    return true;
}

bool DiskIsFull(const file_system::Error& error) {
    return error.failure() == file_system::Failure::disk_full || error.code().value() == EFBIG;
}

// Rewrites target where it is, for a folder that takes no new file. refusal is why: the error
// names it when the space cannot be reserved first, as rewriting then could lose the old bytes.
void RewriteInPlace(const std::filesystem::path& target, std::string_view content,
                    const SaveMessages& messages, const file_system::Error& refusal) {
    std::optional<file_system::InPlaceFile> file;
    Attempt([&] { file.emplace(target); },
            [&](const file_system::Error& error) { return messages.CannotCreate(error); });
    try {
        file->Reserve(content.size());
    } catch (const file_system::Error& error) {
        if (DiskIsFull(error))
            throw SettingsError(std::string(kStreamWriteError));
        const std::filesystem::path folder = target.parent_path() / "";
        throw SettingsError(CannotCreateMessage(FullPath(folder), refusal.what()));
    }
    Attempt(
        [&] {
            file->Write(content);
            file->Finish(content.size());
        },
        SaveMessages::StreamWrite);
}

} // namespace

void SaveSettings(const MappingTable& table, const std::filesystem::path& folder) {
    // Refused before the file is touched, so that the file keeps the table it had.
    const SettingsLines lines = LinesOf(table);
    if (const std::optional<std::size_t> line = FirstUnstorableLine(lines))
        throw SettingsError(UnstorableEntryMessage(EntryNameOf(*line)));

    const std::filesystem::path file = folder / kFileName;
    const SaveMessages messages{FullPath(file)};
    const auto cannot_create = [&](const file_system::Error& error) {
        return messages.CannotCreate(error);
    };

    // A link stays a link: the file it leads to is the one replaced.
    const std::filesystem::path target =
        Attempt([&] { return file_system::FollowLinks(file); }, cannot_create);
    const file_system::Kind kind = file_system::KindOf(target);
    // A folder in the way is refused just as the system refuses to create a file over it.
    if (kind == file_system::Kind::folder)
        throw SettingsError(InputOutputMessage(file_system::Failure::access_denied, 0));
    if (kind == file_system::Kind::other)
        throw SettingsError(cannot_create(file_system::Error(file_system::NotARegularFile())));
    const bool exists = kind == file_system::Kind::file;
    // Replacing a file that its owner made read-only would go round the owner's will.
    if (exists)
        Attempt([&] { file_system::CheckWritable(target); }, cannot_create);

    file_system::RemoveLeftovers(target);
    const std::string content = FileContent(lines);
    std::optional<file_system::Error> refusal;
    if (!ReplaceWhole(target, content, exists, messages, refusal))
        RewriteInPlace(target, content, messages, *refusal);
}

} // namespace bitremap
