// SPDX-License-Identifier: MIT
#include "settings/settings.h"

#include "settings/file_system.h"
#include "settings/format.h"
#include "settings/messages.h"

#include <cerrno>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bitremap {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileName = "savc";
// Enough for every usual file at once, little enough to hold for a file of any size.
constexpr std::size_t kReadChunkSize = 64 * 1024;

// The absolute path the messages name. When the working directory is gone there is none, and
// the relative name is the best that can be said.
std::string FullPath(const fs::path& file) {
    if (file.is_absolute())
        return file.lexically_normal().string();
    try {
        return (file_system::WorkingDirectory() / file).lexically_normal().string();
    } catch (const file_system::Error&) {
        return file.lexically_normal().string();
    }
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
void ReadLines(const file_system::Place& place, SettingsReceiver& receiver) {
    file_system::InputFile input(place);
    LineSplitter splitter(receiver, input.Size());
    std::vector<char> buffer(kReadChunkSize);
    for (;;) {
        const std::size_t count = input.Read(buffer);
        if (count == 0 || !splitter.Feed({buffer.data(), count}))
            return splitter.Finish();
    }
}

// The place of the file, or none where a folder on the way is missing, so that the file is too.
std::optional<file_system::Place> PlaceToLoad(const fs::path& file) {
    try {
        return file_system::Resolve(file);
    } catch (const file_system::Error& error) {
        if (error.MeansMissing())
            return std::nullopt;
        throw;
    }
}

// Loads file, if it is there; returns what is at its name, so that missing and folder mean that
// nothing was loaded.
file_system::Kind LoadFrom(SettingsReceiver& receiver, const fs::path& file) {
    const auto cannotOpen = [&](const file_system::Error& error) {
        return CannotOpenMessage(FullPath(file), error.what());
    };
    const std::optional<file_system::Place> place =
        Attempt([&] { return PlaceToLoad(file); }, cannotOpen);
    if (!place)
        return file_system::Kind::missing;
    if (place->kind == file_system::Kind::missing || place->kind == file_system::Kind::folder)
        return place->kind;
    // A named pipe or a device is never opened: that could wait for ever, or act on the device.
    if (place->kind == file_system::Kind::other)
        throw SettingsError(cannotOpen(file_system::Error(file_system::NotARegularFile())));
    try {
        Attempt([&] { ReadLines(*place, receiver); }, cannotOpen);
    } catch (const std::bad_alloc&) {
        throw SettingsError(NotEnoughMemoryMessage(FullPath(file)));
    }
    return file_system::Kind::file;
}

// Loads file into the table, if it is there, with what LoadFrom returns; a failed load leaves
// the table as it was.
file_system::Kind LoadTableFrom(MappingTable& table, const fs::path& file) {
    LinesCollector lines;
    const file_system::Kind kind = LoadFrom(lines, file);
    if (kind == file_system::Kind::file)
        FillTable(table, std::move(lines).Lines());
    return kind;
}

} // namespace

void LoadSettings(MappingTable& table) {
    LoadSettings(table, fs::path());
}

void LoadSettings(MappingTable& table, const fs::path& folder) {
    LoadTableFrom(table, folder / kFileName);
}

bool LoadSettings(SettingsReceiver& receiver) {
    return LoadSettings(receiver, fs::path());
}

bool LoadSettings(SettingsReceiver& receiver, const fs::path& folder) {
    return LoadFrom(receiver, folder / kFileName) == file_system::Kind::file;
}

void LoadSettingsFile(MappingTable& table, const fs::path& path) {
    const file_system::Kind kind = LoadTableFrom(table, path);
    if (kind == file_system::Kind::file)
        return;
    const int reason = kind == file_system::Kind::folder ? EISDIR : ENOENT;
    throw SettingsError(CannotOpenMessage(FullPath(path), file_system::Error(reason).what()));
}

void SaveSettings(const MappingTable& table) {
    SaveSettings(table, fs::path());
}

namespace {

// The texts of a save's failures, each naming the file the user knows.
struct SaveMessages {
    std::string fullPath;

    std::string CannotCreate(const file_system::Error& error) const {
        return CannotCreateMessage(fullPath, error.what());
    }
    static std::string InputOutput(const file_system::Error& error) {
        return InputOutputMessage(error.failure(), error.code().value());
    }
    static std::string StreamWrite(const file_system::Error&) {
        return std::string(kStreamWriteError);
    }
};

void WriteAndFinish(file_system::ReplacementFile& file, std::string_view content) {
    Attempt(
        [&] {
            file.Write(content);
            file.Finish();
        },
        SaveMessages::StreamWrite);
}

// A missing file is made whole beside its place and appears only once it is all on the disk.
void CreateWhole(const file_system::Place& place, std::string_view content,
                 const SaveMessages& messages) {
    // Creating the missing file has the input/output error texts.
    std::optional<file_system::ReplacementFile> file;
    Attempt([&] { file.emplace(place); }, SaveMessages::InputOutput);
    WriteAndFinish(*file, content);
    Attempt([&] { file->TakePlace(); },
            [&](const auto& error) { return messages.CannotCreate(error); });
}

// The new content goes to a file of its own beside the old one and takes its place only when it
// is all on the disk, so that a failed save leaves the old file exactly as it was. Returns false,
// with the old file untouched, where a new file may not or cannot take its place unnoticed.
bool ReplaceWhole(const file_system::Place& place, const file_system::ExistingFile& old,
                  std::string_view content, const SaveMessages& messages) {
    // Where no new file may take its place, the old one is rewritten where it is.
    const auto refused = [&](const file_system::Error& error) {
        if (!error.ForbidsNewFile())
            throw SettingsError(messages.CannotCreate(error));
        return false;
    };
    std::optional<file_system::ReplacementFile> replacement;
    try {
        replacement.emplace(place);
        if (!replacement->TakeIdentityOf(old.Identity()))
            return false;
    } catch (const file_system::Error& error) {
        return refused(error);
    }
    WriteAndFinish(*replacement, content);
    try {
        // A sticky folder lets only a file's owner replace it.
        replacement->TakePlace();
    } catch (const file_system::Error& error) {
        return refused(error);
    }
    return true;
}

// An existing file stays the same file: replaced by a new one only where nothing but its
// content and inode number could tell them apart, rewritten where it is otherwise.
void SaveOver(const file_system::Place& place, std::string_view content,
              const SaveMessages& messages) {
    const auto cannotCreate = [&](const file_system::Error& error) {
        return messages.CannotCreate(error);
    };
    // Opened for writing first: replacing a file that its owner made read-only would go round
    // the owner's will.
    std::optional<file_system::ExistingFile> existing;
    Attempt([&] { existing.emplace(place); }, cannotCreate);
    if (!Attempt([&] { return existing->MustStayInPlace(); }, cannotCreate) &&
        ReplaceWhole(place, *existing, content, messages))
        return;
    Attempt([&] { existing->Rewrite(content); }, SaveMessages::StreamWrite);
}

} // namespace

void SaveSettings(const MappingTable& table, const fs::path& folder) {
    const std::string content = FileContent(LinesOf(table));
    const fs::path file = folder / kFileName;
    const SaveMessages messages{FullPath(file)};
    const file_system::Place place = Attempt([&] { return file_system::Resolve(file); },
                                             [&](const file_system::Error& error) {
                                                 // As creating a file in a missing folder says.
                                                 return error.MeansMissing()
                                                            ? SaveMessages::InputOutput(error)
                                                            : messages.CannotCreate(error);
                                             });
    switch (place.kind) {
    case file_system::Kind::folder:
        // Refused just as the system refuses to create a file over a folder.
        throw SettingsError(InputOutputMessage(file_system::Failure::accessDenied, 0));
    case file_system::Kind::other:
        throw SettingsError(
            messages.CannotCreate(file_system::Error(file_system::NotARegularFile())));
    case file_system::Kind::missing:
        return CreateWhole(place, content, messages);
    case file_system::Kind::file:
        return SaveOver(place, content, messages);
    }
}

} // namespace bitremap
