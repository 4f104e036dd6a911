// SPDX-License-Identifier: MIT
#pragma once

// Internal to settings/. The few file operations the settings file needs, every system call of
// them through system_calls.h, so that a port to another system replaces file_system.cpp and
// system_calls.cpp alone and a test can make any of those calls fail. Two things do not go
// through it: the wording of the system's messages, which std::system_error takes from the C
// library, and memory, which a test can only make scarce by limiting a process's address space.
//
// A name is always looked at and changed through a descriptor of its folder, never by a path
// again, so that what was checked is what is opened. In a folder that others may write, their
// links and files are hostile: a link is followed as the kernel's protected_symlinks rule would
// follow it, a file is opened without following a link put in its place, and nothing is ever
// removed or changed but the files that this process made.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace bitremap::file_system {

// What a failed operation means to the user, for the errors the settings name.
enum class Failure { pathNotFound, tooManyOpenFiles, accessDenied, diskFull, other };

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
    // Whether a folder on the way does not exist, so that neither does the file.
    bool MeansMissing() const;
};

// The error of a path that leads to something other than a regular file or a folder: a named
// pipe, a socket or a device, which the settings never open, since opening one may wait for ever.
std::error_code NotARegularFile();

// The working directory, through which relative paths are named to the user. Throws Error when
// it is gone.
std::filesystem::path WorkingDirectory();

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

// What is at a name. A name the system cannot look at counts as a file: opening it then says why.
enum class Kind { missing, folder, file, other };

// A name in an open folder, and what was there when it was looked at.
struct Place {
    Descriptor folder;
    std::string name;
    Kind kind = Kind::missing;
};

// Where path leads in the end, walked name by name so that every symbolic link on the way, in the
// folders as at the end, is judged: a link in a sticky folder that everyone may write (/tmp) is
// followed only when it belongs to this user or to the folder's owner, as the kernel's
// protected_symlinks rule has it whatever the system's setting, since anyone can plant a link
// there. The end need not exist. Throws Error when a link is not followed so (EACCES), when there
// are more links than the system follows (ELOOP), when a folder on the way is missing (ENOENT)
// or is none (ENOTDIR), or when a folder cannot be opened or a link cannot be read.
Place Resolve(const std::filesystem::path& path);

// The regular file at a place, open for reading.
class InputFile {
public:
    // Throws Error when the file cannot be opened or is no regular file; a link that took the
    // file's place meanwhile is not followed.
    explicit InputFile(const Place& place);

    // How much the file held when it was opened, a hint for how much its lines may take: its
    // size, but no more than the disk holds of it, since a sparse file claims far more.
    std::size_t Size() const { return size_; }
    // Reads the next bytes into buffer and returns how many; 0 at the end. Throws Error.
    std::size_t Read(std::span<char> buffer);

private:
    Descriptor file_;
    std::size_t size_ = 0;
};

// The existing regular file at a place, open for writing, so that it can be rewritten where it
// is when no new file can take its place.
class ExistingFile {
public:
    // Throws Error when this process may not write the file, or when it is no regular file.
    explicit ExistingFile(const Place& place);

    // What makes the file the one it is: owner, group, mode, links, device and inode.
    const struct stat& Identity() const { return identity_; }
    // Whether no new file could ever be the same file: another name links to it, or it carries
    // extended attributes (an access control list is one), which a copy would not keep exactly.
    // Throws Error when the attributes cannot be listed.
    bool MustStayInPlace() const;

    // Makes content the file's whole content and brings it to the disk. The file first grows to
    // the new size, if it grows, so that a full disk fails the rewrite while the old bytes are
    // all there; a failure after that, such as a disk error, may leave old and new bytes mixed.
    // Throws Error.
    void Rewrite(std::string_view content);

private:
    Descriptor file_;
    struct stat identity_ {};
};

// A new file in a place's folder that takes the place's name only once all of it is safely
// written; until then the place stays as it was. It has no name until just before it takes the
// place, where the file system allows, so that a save killed on its way leaves nothing behind;
// elsewhere it has a hidden name of its own, which it removes itself when it does not get there.
// A save killed while the file has that name leaves it: no later save removes it, since none
// could tell it from a file of someone else's.
class ReplacementFile {
public:
    // Creates the new, empty file beside the place: the owner's alone where it is to replace a
    // file, else with the permission bits that the umask leaves. Throws Error.
    explicit ReplacementFile(const Place& place);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Gives the new file the owner, group and permission bits of old and tells whether it is
    // then indistinguishable from old but for its content and inode: nothing differs and it
    // carries no extended attribute. Throws Error when the new file cannot be looked at.
    bool TakeIdentityOf(const struct stat& old);
    // Appends bytes; throws Error when not all of them can be written.
    void Write(std::string_view bytes);
    // Brings what was written to the disk. Throws Error.
    void Finish();
    // Gives the finished file the place's name, in the place of the file there. Where there was
    // none, an unnamed file takes the name without replacing a file that appeared meanwhile.
    // Throws Error.
    void TakePlace();

private:
    void GiveHiddenName();
    bool HasHiddenName() const { return !hiddenName_.empty(); }
    void RemoveHiddenName();
    void RenameOverPlace(unsigned flags);

    const Place& place_;
    Descriptor file_;
    off_t written_ = 0;
    std::string hiddenName_; // empty while the file has none
};

} // namespace bitremap::file_system
