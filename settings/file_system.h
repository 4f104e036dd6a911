// SPDX-License-Identifier: MIT
#pragma once

// The few file operations the settings file needs. This is the only code that talks to the
// operating system, through the calls of system_calls.h, so that a port to another system
// replaces file_system.cpp alone and a test can make any call fail.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace bitremap::file_system {

// What a failed operation means to the user, for the errors the settings name.
enum class Failure { path_not_found, too_many_open_files, access_denied, disk_full, other };

// A failed operation; what() is the system's message for it, as the system words it.
class Error : public std::system_error {
public:
    // From the system's own number for the error, as errno holds it.
    explicit Error(int number);
    explicit Error(std::error_code code);

    Failure failure() const;
    // Whether the folder, the file system or the user's rights allow no new file there, so that
    // an existing file can only be rewritten where it is.
    bool ForbidsNewFile() const;
};

// The error of a path that leads to something other than a regular file or a folder: a named
// pipe, a socket or a device, which the settings never open, since opening one may wait for ever.
std::error_code NotARegularFile();

// What is at path, following symbolic links. A path the system cannot look at counts as a file:
// opening it then tells why.
enum class Kind { missing, folder, file, other };
Kind KindOf(const std::filesystem::path& path);

// The path that symbolic links at path lead to in the end; path itself when it is no link. The
// end need not exist. Throws Error when there are more links than the system follows or one
// cannot be read.
std::filesystem::path FollowLinks(const std::filesystem::path& path);

// Throws Error when this process may not open the existing file at path for writing, or when it
// is no regular file.
void CheckWritable(const std::filesystem::path& path);

// Removes the hidden files that saves of target killed before their end left beside it, and
// only those: a file that a running save still holds is left alone. What cannot be removed
// stays; it is never read as the settings.
void RemoveLeftovers(const std::filesystem::path& target);

// An open descriptor, closed with the object.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;

    int get() const { return descriptor_; }
    // Closes now; the system's verdict is of no use once fsync has confirmed the bytes.
    void Close();

private:
    int descriptor_;
};

// A regular file open for reading.
class InputFile {
public:
    // Throws Error when the file cannot be opened or is no regular file.
    explicit InputFile(const std::filesystem::path& path);

    // The file's size when it was opened, a hint for how much its lines may take.
    std::size_t Size() const { return size_; }
    // Reads the next bytes into buffer and returns how many; 0 at the end. Throws Error.
    std::size_t Read(std::span<char> buffer);

private:
    Descriptor file_;
    std::size_t size_ = 0;
};

// A new file beside target that takes target's place only once all of it is safely written;
// until then target stays as it was. It has no name until just before it takes target's place,
// where the system allows, so that a save killed on its way leaves nothing behind; where it must
// have one, it is hidden and locked, and a later save removes it.
class ReplacementFile {
public:
    // Creates the new, empty file in target's folder, with the owner, group and permission bits
    // of target when target exists. Throws Error.
    explicit ReplacementFile(const std::filesystem::path& target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Appends bytes; throws Error when not all of them can be written.
    void Write(std::string_view bytes);
    // Brings what was written to the disk. Throws Error.
    void Finish();
    // Puts the finished file in target's place. Throws Error.
    void ReplaceTarget();

private:
    void GiveName();

    std::filesystem::path target_;
    Descriptor file_;
    std::filesystem::path name_; // empty while the file has none
};

// An existing file rewritten where it is, for where no new file can take its place. The space
// is reserved before the first byte is written, so that a full disk leaves the old bytes.
class InPlaceFile {
public:
    // Opens the existing regular file for writing. Throws Error.
    explicit InPlaceFile(const std::filesystem::path& target);

    // Makes sure that size bytes fit in the file. Throws Error.
    void Reserve(std::size_t size);
    // Writes bytes over the file's first bytes; throws Error when not all of them can be written.
    void Write(std::string_view bytes);
    // Cuts the file after the first size bytes and brings it to the disk. Throws Error.
    void Finish(std::size_t size);

private:
    Descriptor file_;
};

} // namespace bitremap::file_system
