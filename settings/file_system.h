// SPDX-License-Identifier: MIT
#pragma once

// The few file operations the settings file needs. This is the only code that talks to the
// operating system, so that a port to another system replaces file_system.cpp alone.

#include <cstddef>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string_view>

namespace bitremap::file_system {

// What a failed operation means to the user, for the errors the settings name.
enum class Failure { path_not_found, too_many_open_files, access_denied, disk_full, other };

// A failed system call; what() is the system's message for it, as the system words it.
class Error : public std::runtime_error {
public:
    explicit Error(int code);

    // The system's own number for the error.
    int code() const { return code_; }
    Failure failure() const;

private:
    int code_;
};

enum class Kind { missing, folder, file };

// What is at path, following symbolic links. Anything that exists and is no folder is a file,
// and so is a path the system cannot look at: opening it then tells why.
Kind KindOf(const std::filesystem::path& path);

// The path that symbolic links at path lead to in the end; path itself when it is no link. The
// end need not exist. Throws Error when the links form a loop or cannot be read.
std::filesystem::path FollowLinks(const std::filesystem::path& path);

// Throws Error when this process may not open the existing file at path for writing.
void CheckWritable(const std::filesystem::path& path);

// A file open for reading.
class InputFile {
public:
    // Throws Error when the file cannot be opened.
    explicit InputFile(const std::filesystem::path& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads the next bytes into buffer and returns how many; 0 at the end. Throws Error.
    std::size_t Read(std::span<char> buffer);

private:
    int descriptor_;
};

// A new file beside target that takes target's place only once all of it is safely written;
// until then target stays as it was, and a replacement that is given up leaves no trace.
class ReplacementFile {
public:
    // Creates the new, empty file under a hidden name of its own in target's folder, with the
    // permission bits of target when target exists. Throws Error.
    explicit ReplacementFile(const std::filesystem::path& target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Appends bytes; throws Error when not all of them can be written.
    void Write(std::string_view bytes);
    // Brings what was written to the disk and closes the file. Throws Error.
    void Finish();
    // Puts the finished file in target's place. Throws Error.
    void ReplaceTarget();

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    int descriptor_;
    bool in_place_ = false;
};

} // namespace bitremap::file_system
