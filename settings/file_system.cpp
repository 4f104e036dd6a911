// SPDX-License-Identifier: MIT
#include "settings/file_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace bitremap::file_system {

namespace {

// As many links as the system itself follows before it reports a loop.
constexpr int kMostLinks = 40;
// Tries at a free hidden name before giving up, as if every one were taken.
constexpr int kNameAttempts = 100;

Error LastError() {
    return Error(errno);
}

bool Interrupted(long result) {
    return result < 0 && errno == EINTR;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// ".NAME." and six random letters or digits: hidden, and never the name of the settings file,
// so a file left behind by a save that was killed is never read as the settings.
std::string HiddenNameFor(const std::filesystem::path& target) {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    for (int i = 0; i < 6; ++i)
        name += kLetters[pick(generator)];
    return name;
}

std::filesystem::path ReadLink(const std::filesystem::path& link) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            throw LastError();
        if (static_cast<std::size_t>(length) < buffer.size())
            return buffer.substr(0, static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

bool IsLink(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Makes the rename itself last through a power cut. Some file systems cannot sync a folder; the
// new content is in place by then either way, so a failure here leaves nothing to report.
void SyncFolder(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

// Gives the new file the owner, group and permission bits of the file it replaces.
void KeepPermissionsOf(const std::filesystem::path& target, int descriptor) {
    struct stat old_file {};
    if (::stat(target.c_str(), &old_file) != 0) {
        if (errno == ENOENT)
            return;
        throw LastError();
    }
    struct stat new_file {};
    if (::fstat(descriptor, &new_file) != 0)
        throw LastError();
    // Only the administrator may give a file away, and others only to a group of their own; the
    // table is saved all the same, with the permission bits that matter kept below. The owner
    // comes first because a change of owner clears the set-id bits.
    if (old_file.st_uid != new_file.st_uid || old_file.st_gid != new_file.st_gid)
        static_cast<void>(::fchown(descriptor, old_file.st_uid, old_file.st_gid));
    if (::fchmod(descriptor, old_file.st_mode & 07777) != 0)
        throw LastError();
}

} // namespace

Error::Error(int code) : std::runtime_error(std::strerror(code)), code_(code) {}

Failure Error::failure() const {
    switch (code_) {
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

Kind KindOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? Kind::folder : Kind::file;
    return errno == ENOENT || errno == ENOTDIR ? Kind::missing : Kind::file;
}

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        if (!IsLink(current))
            return current;
        current = current.parent_path() / ReadLink(current);
    }
    throw Error(ELOOP);
}

void CheckWritable(const std::filesystem::path& path) {
    // Without O_NONBLOCK a named pipe would wait here for a reader.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        throw LastError();
    ::close(descriptor);
}

InputFile::InputFile(const std::filesystem::path& path)
    : descriptor_(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC)) {
    if (descriptor_ < 0)
        throw LastError();
}

InputFile::~InputFile() {
    ::close(descriptor_);
}

std::size_t InputFile::Read(std::span<char> buffer) {
    ssize_t count = 0;
    do
        count = ::read(descriptor_, buffer.data(), buffer.size());
    while (Interrupted(count));
    if (count < 0)
        throw LastError();
    return static_cast<std::size_t>(count);
}

ReplacementFile::ReplacementFile(const std::filesystem::path& target)
    : target_(target), descriptor_(-1) {
    const std::filesystem::path folder = FolderOf(target);
    for (int attempt = 0; attempt < kNameAttempts && descriptor_ < 0; ++attempt) {
        path_ = folder / HiddenNameFor(target);
        // O_EXCL makes a new file or fails, and so never writes through a link planted there.
        descriptor_ =
            ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor_ < 0 && errno != EEXIST)
            throw LastError();
    }
    if (descriptor_ < 0)
        throw Error(EEXIST);
    try {
        KeepPermissionsOf(target, descriptor_);
    } catch (...) {
        ::close(descriptor_);
        ::unlink(path_.c_str());
        throw;
    }
}

ReplacementFile::~ReplacementFile() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    if (!in_place_)
        ::unlink(path_.c_str());
}

void ReplacementFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor_, bytes.data(), bytes.size());
        if (Interrupted(count))
            continue;
        if (count < 0)
            throw LastError();
        if (count == 0)
            throw Error(ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

void ReplacementFile::Finish() {
    if (::fsync(descriptor_) != 0)
        throw LastError();
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0)
        throw LastError();
}

void ReplacementFile::ReplaceTarget() {
    if (::rename(path_.c_str(), target_.c_str()) != 0)
        throw LastError();
    in_place_ = true;
    SyncFolder(FolderOf(target_));
}

} // namespace bitremap::file_system
