// SPDX-License-Identifier: MIT
#include "settings/file_system.h"

#include "settings/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <utility>

namespace bitremap::file_system {

namespace fs = std::filesystem;

namespace {

// As many links as the system itself follows before it reports a loop.
constexpr int kMostLinks = 40;
// Tries at a free hidden name before giving up, as if every one were taken.
constexpr int kNameAttempts = 100;
constexpr std::string_view kNameLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameLetterCount = 6;

Error LastError() {
    return Error(errno);
}

bool Interrupted(long result) {
    return result < 0 && errno == EINTR;
}

class FileSystemCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "bitremap file system"; }
    std::string message(int) const override { return "Not a regular file"; }
};

fs::path FolderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// "." + the target's name + "." + six random letters or digits: hidden, and never the name of
// the settings file, so a file left behind by a save that was killed is never read as settings.
std::string HiddenNamePrefix(const fs::path& target) {
    // Appended piece by piece: GCC 12 warns falsely of an overlap in "." + name.
    std::string prefix = ".";
    prefix += target.filename().string();
    prefix += '.';
    return prefix;
}

fs::path RandomHiddenPath(const fs::path& target) {
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kNameLetters.size() - 1);
    std::string name = HiddenNamePrefix(target);
    for (std::size_t i = 0; i < kNameLetterCount; ++i)
        name += kNameLetters[pick(generator)];
    return FolderOf(target) / name;
}

bool IsHiddenNameOf(std::string_view name, const fs::path& target) {
    const std::string prefix = HiddenNamePrefix(target);
    if (name.size() != prefix.size() + kNameLetterCount || !name.starts_with(prefix))
        return false;
    name.remove_prefix(prefix.size());
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return kNameLetters.find(c) != std::string_view::npos; });
}

bool IsLink(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = System().SymlinkStatus(path, error);
    if (error && status.type() != fs::file_type::not_found)
        throw Error(error);
    return fs::is_symlink(status);
}

fs::path ReadLink(const fs::path& link) {
    std::error_code error;
    fs::path target = System().ReadSymlink(link, error);
    if (error)
        throw Error(error);
    return target;
}

// Opens path, never waiting: a named pipe or a device would wait here for the other side.
Descriptor OpenRegular(const fs::path& path, int flags, struct stat& info) {
    Descriptor file(System().Open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    if (file.get() < 0)
        throw LastError();
    if (System().Fstat(file.get(), &info) != 0)
        throw LastError();
    if (!S_ISREG(info.st_mode))
        throw Error(NotARegularFile());
    return file;
}

void WriteAll(const Descriptor& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = System().Write(file.get(), bytes.data(), bytes.size());
        if (Interrupted(count))
            continue;
        if (count < 0)
            throw LastError();
        if (count == 0)
            throw Error(ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

void Sync(const Descriptor& file) {
    if (System().Fsync(file.get()) != 0)
        throw LastError();
}

// Makes the rename itself last through a power cut. Some file systems cannot sync a folder; the
// new content is in place by then either way, so a failure here leaves nothing to report.
void SyncFolder(const fs::path& folder) {
    const Descriptor file(System().Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (file.get() >= 0)
        System().Fsync(file.get());
}

// Gives the new file the owner, group and permission bits of the file it replaces.
void KeepPermissionsOf(const fs::path& target, const Descriptor& file) {
    struct stat old_file {};
    if (System().Stat(target.c_str(), &old_file) != 0) {
        if (errno == ENOENT)
            return;
        throw LastError();
    }
    struct stat new_file {};
    if (System().Fstat(file.get(), &new_file) != 0)
        throw LastError();
    // Only the administrator may give a file away, and others only to a group of their own; the
    // table is saved all the same, with the permission bits that matter kept below. The owner
    // comes first because a change of owner clears the set-id bits.
    if (old_file.st_uid != new_file.st_uid || old_file.st_gid != new_file.st_gid)
        static_cast<void>(System().Fchown(file.get(), old_file.st_uid, old_file.st_gid));
    if (System().Fchmod(file.get(), old_file.st_mode & 07777) != 0)
        throw LastError();
}

// The new file without a name, where the file system can make one; else under a hidden name.
// Either way locked, so that no other save takes it for a leftover.
std::pair<Descriptor, fs::path> CreateReplacement(const fs::path& target) {
    const fs::path folder = FolderOf(target);
    Descriptor file(System().Open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    fs::path name;
    // Older kernels and some file systems know no unnamed file.
    const bool unnamed_unsupported =
        file.get() < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
    for (int attempt = 0; unnamed_unsupported && attempt < kNameAttempts; ++attempt) {
        name = RandomHiddenPath(target);
        // O_EXCL makes a new file or fails, and so never writes through a link planted there.
        const int descriptor =
            System().Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            file = Descriptor(descriptor);
            break;
        }
        errno = EEXIST;
    }
    if (file.get() < 0)
        throw LastError();
    if (System().Flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        const Error error = LastError();
        if (!name.empty())
            System().Unlink(name.c_str());
        throw error;
    }
    return {std::move(file), std::move(name)};
}

// Removes path if it is a regular file that no running save holds, and still the same file.
void RemoveIfAbandoned(const fs::path& path) {
    const Descriptor file(
        System().Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    struct stat opened {};
    struct stat named {};
    if (file.get() < 0 || System().Fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        System().Flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    // The save that held it may have given it the settings' name meanwhile.
    if (System().Stat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino)
        System().Unlink(path.c_str());
}

} // namespace

Error::Error(int number) : Error(std::error_code(number, std::generic_category())) {}

Error::Error(std::error_code code) : std::system_error(code) {}

Failure Error::failure() const {
    if (code().category() != std::generic_category() && code().category() != std::system_category())
        return Failure::other;
    switch (code().value()) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return Failure::path_not_found;
    case EMFILE:
    case ENFILE:
        return Failure::too_many_open_files;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return Failure::access_denied;
    case ENOSPC:
    case EDQUOT:
        return Failure::disk_full;
    default:
        return Failure::other;
    }
}

bool Error::ForbidsNewFile() const {
    return failure() == Failure::access_denied;
}

std::error_code NotARegularFile() {
    static const FileSystemCategory category;
    return {1, category};
}

Kind KindOf(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = System().Status(path, error);
    switch (status.type()) {
    case fs::file_type::not_found:
        return Kind::missing;
    case fs::file_type::directory:
        return Kind::folder;
    case fs::file_type::regular:
        return Kind::file;
    default:
        return error ? Kind::file : Kind::other;
    }
}

fs::path FollowLinks(const fs::path& path) {
    fs::path current = path;
    for (int followed = 0; IsLink(current); ++followed) {
        if (followed == kMostLinks)
            throw Error(ELOOP);
        current = current.parent_path() / ReadLink(current);
    }
    return current;
}

void CheckWritable(const fs::path& path) {
    struct stat info {};
    OpenRegular(path, O_WRONLY, info);
}

void RemoveLeftovers(const fs::path& target) {
    // Tidying up is no part of the save: whatever stops it, the save goes on.
    std::error_code error;
    for (fs::directory_iterator entry(FolderOf(target), error), end; !error && entry != end;
         entry.increment(error))
        if (IsHiddenNameOf(entry->path().filename().string(), target))
            RemoveIfAbandoned(entry->path());
}

Descriptor::~Descriptor() {
    Close();
}

Descriptor::Descriptor(Descriptor&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        Close();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

void Descriptor::Close() {
    if (descriptor_ >= 0)
        System().Close(descriptor_);
    descriptor_ = -1;
}

InputFile::InputFile(const fs::path& path) {
    struct stat info {};
    file_ = OpenRegular(path, O_RDONLY, info);
    size_ = static_cast<std::size_t>(info.st_size);
}

std::size_t InputFile::Read(std::span<char> buffer) {
    ssize_t count = 0;
    do
        count = System().Read(file_.get(), buffer.data(), buffer.size());
    while (Interrupted(count));
    if (count < 0)
        throw LastError();
    return static_cast<std::size_t>(count);
}

ReplacementFile::ReplacementFile(const fs::path& target) : target_(target) {
    auto [file, name] = CreateReplacement(target);
    file_ = std::move(file);
    name_ = std::move(name);
    try {
        KeepPermissionsOf(target, file_);
    } catch (const Error&) {
        if (!name_.empty())
            System().Unlink(name_.c_str());
        throw;
    }
}

ReplacementFile::~ReplacementFile() {
    // Unnamed while it is open, the file goes with its descriptor.
    if (!name_.empty())
        System().Unlink(name_.c_str());
}

void ReplacementFile::Write(std::string_view bytes) {
    WriteAll(file_, bytes);
}

void ReplacementFile::Finish() {
    Sync(file_);
}

void ReplacementFile::GiveName() {
    // Named through /proc, as only the administrator may name a descriptor itself.
    std::string self = "/proc/self/fd/";
    self += std::to_string(file_.get());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path name = RandomHiddenPath(target_);
        if (System().Linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            name_ = name;
            return;
        }
        if (errno != EEXIST)
            throw LastError();
    }
    throw Error(EEXIST);
}

void ReplacementFile::ReplaceTarget() {
    if (name_.empty())
        GiveName();
    if (System().Rename(name_.c_str(), target_.c_str()) != 0)
        throw LastError();
    name_.clear();
    // Held open until now, so that the lock keeps other saves from taking the named file for a
    // leftover of a killed one.
    file_.Close();
    SyncFolder(FolderOf(target_));
}

InPlaceFile::InPlaceFile(const fs::path& target) {
    struct stat info {};
    file_ = OpenRegular(target, O_WRONLY, info);
}

void InPlaceFile::Reserve(std::size_t size) {
    if (size == 0)
        return;
    const int error = System().PosixFallocate(file_.get(), 0, static_cast<off_t>(size));
    if (error != 0)
        throw Error(error);
}

void InPlaceFile::Write(std::string_view bytes) {
    WriteAll(file_, bytes);
}

void InPlaceFile::Finish(std::size_t size) {
    if (System().Ftruncate(file_.get(), static_cast<off_t>(size)) != 0)
        throw LastError();
    Sync(file_);
    file_.Close();
}

} // namespace bitremap::file_system
