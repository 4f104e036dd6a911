// SPDX-License-Identifier: MIT
#include "settings/file_system.h"

#include "conversion/joined_text.h"
#include "settings/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <string>
#include <utility>
#include <vector>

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
constexpr const char* kOwnDescriptors = "/proc/self/fd";
// A new file that is to take another's place is its owner's alone until it has that one's
// permission bits: another user could open it meanwhile and read what is written later.
constexpr mode_t kReplacementMode = 0600;
constexpr mode_t kNewFileMode = 0666;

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

Kind KindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return Kind::file;
    if (S_ISDIR(mode))
        return Kind::folder;
    return Kind::other;
}

// A folder opened only to look at and change the names in it, which needs no right to read it.
// A link in the folder's place is not followed: the walk judges every link itself.
Descriptor OpenFolder(int base, const char* name) {
    Descriptor descriptor(
        System().Openat(base, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (descriptor.get() < 0)
        throw LastError();
    return descriptor;
}

// The names of a path after its root, one by one; "" for a slash at its end.
std::deque<std::string> NamesOf(const fs::path& path) {
    std::deque<std::string> names;
    for (const fs::path& name : path.relative_path())
        names.push_back(name.string());
    return names;
}

// What is at the place's name, without following a link. Returns false for a link.
bool LookAt(Place& place, struct stat& info) {
    if (System().Fstatat(place.folder.get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        place.kind = errno == ENOENT ? Kind::missing : Kind::file;
        return true;
    }
    if (S_ISLNK(info.st_mode))
        return false;
    place.kind = KindOfMode(info.st_mode);
    return true;
}

// The kernel's protected_symlinks rule: in a sticky folder that everyone may write, only a link
// of the follower's own or of the folder's owner is followed.
void CheckMayFollow(const Descriptor& folder, const struct stat& link) {
    struct stat folderInfo {};
    if (System().Fstat(folder.get(), &folderInfo) != 0)
        throw LastError();
    const bool shared = (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
    if (shared && link.st_uid != System().Geteuid() && link.st_uid != folderInfo.st_uid)
        throw Error(EACCES);
}

fs::path ReadLink(const Place& place) {
    std::vector<char> text(PATH_MAX);
    for (;;) {
        const ssize_t length =
            System().Readlinkat(place.folder.get(), place.name.c_str(), text.data(), text.size());
        if (length < 0)
            throw LastError();
        if (static_cast<std::size_t>(length) < text.size())
            return fs::path(std::string(text.data(), static_cast<std::size_t>(length)));
        text.resize(2 * text.size());
    }
}

// Opens the regular file at place, never waiting and never following a link: a named pipe or a
// device would wait here for the other side, and a link may have taken the file's place.
Descriptor OpenRegular(const Place& place, int flags, struct stat& info) {
    Descriptor file(System().Openat(place.folder.get(), place.name.c_str(),
                                    flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    if (file.get() < 0)
        throw LastError();
    if (System().Fstat(file.get(), &info) != 0)
        throw LastError();
    if (!S_ISREG(info.st_mode))
        throw Error(NotARegularFile());
    return file;
}

// Whether the file carries any extended attribute; on a file system without them it carries none.
bool HasExtendedAttributes(const Descriptor& file) {
    const ssize_t size = System().Flistxattr(file.get(), nullptr, 0);
    if (size < 0 && errno != ENOTSUP)
        throw LastError();
    return size > 0;
}

void Sync(const Descriptor& file) {
    if (System().Fsync(file.get()) != 0)
        throw LastError();
}

// Makes the new name itself last through a power cut. Some file systems cannot sync a folder;
// the new content is in place by then either way, so a failure here leaves nothing to report.
void SyncFolder(const Descriptor& folder) {
    const Descriptor file(
        System().Openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (file.get() >= 0)
        System().Fsync(file.get());
}

// "." + the settings' name + "." + six random letters or digits: hidden, and never the name of
// the settings file, so that a file left behind by a save that was killed is never read.
std::string RandomHiddenName(const std::string& name) {
    unsigned char random[kNameLetterCount];
    for (std::size_t got = 0; got < sizeof random;) {
        const ssize_t count = System().Getrandom(random + got, sizeof random - got, 0);
        if (Interrupted(count))
            continue;
        if (count < 0)
            throw LastError();
        got += static_cast<std::size_t>(count);
    }
    std::string hidden = JoinedText({".", name, "."});
    for (const unsigned char byte : random)
        hidden += kNameLetters[byte % kNameLetters.size()];
    return hidden;
}

// The first of fresh hidden names for name under which make succeeds; make fails with errno
// EEXIST where the name is taken. Throws Error for any other failure, and when every try finds
// its name taken.
template <typename Make>
std::string OnFreeHiddenName(const std::string& name, Make&& make) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string hidden = RandomHiddenName(name);
        if (make(hidden))
            return hidden;
        if (errno != EEXIST)
            throw LastError();
    }
    throw Error(EEXIST);
}

// Whether an unnamed file can be given a name: only through /proc, as only the administrator may
// name a descriptor itself.
bool CanNameUnnamedFiles() {
    struct stat info {};
    return System().Fstatat(AT_FDCWD, kOwnDescriptors, &info, 0) == 0;
}

std::string OwnDescriptorPath(const Descriptor& file) {
    return std::string(kOwnDescriptors) + "/" + std::to_string(file.get());
}

// The new file with the permission bits mode, less the umask, without a name where the file
// system can make one; else under a hidden name that only this call made.
std::pair<Descriptor, std::string> CreateBeside(const Place& place, mode_t mode) {
    if (CanNameUnnamedFiles()) {
        Descriptor file(
            System().Openat(place.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (file.get() >= 0)
            return {std::move(file), std::string()};
        // Older kernels and some file systems know no unnamed file.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw LastError();
    }
    Descriptor file;
    std::string name = OnFreeHiddenName(place.name, [&](const std::string& hidden) {
        // O_EXCL makes a new file or fails, and so never writes through a link planted there.
        file =
            Descriptor(System().Openat(place.folder.get(), hidden.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        return file.get() >= 0;
    });
    return {std::move(file), std::move(name)};
}

void PwriteAll(const Descriptor& file, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t count = System().Pwrite(file.get(), bytes.data(), bytes.size(), offset);
        if (Interrupted(count))
            continue;
        if (count < 0)
            throw LastError();
        if (count == 0)
            throw Error(ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(count));
        offset += count;
    }
}

bool SameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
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
        return Failure::pathNotFound;
    case EMFILE:
    case ENFILE:
        return Failure::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return Failure::accessDenied;
    case ENOSPC:
    case EDQUOT:
        return Failure::diskFull;
    default:
        return Failure::other;
    }
}

bool Error::ForbidsNewFile() const {
    return failure() == Failure::accessDenied;
}

bool Error::MeansMissing() const {
    return code().category() == std::generic_category() &&
           (code().value() == ENOENT || code().value() == ENOTDIR);
}

std::error_code NotARegularFile() {
    static const FileSystemCategory category;
    return {1, category};
}

fs::path WorkingDirectory() {
    std::vector<char> path(PATH_MAX);
    while (System().Getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE)
            throw LastError();
        path.resize(2 * path.size());
    }
    return fs::path(path.data());
}

Place Resolve(const fs::path& path) {
    Descriptor folder = OpenFolder(AT_FDCWD, path.is_absolute() ? "/" : ".");
    std::deque<std::string> names = NamesOf(path);
    for (int links = 0; !names.empty();) {
        Place place{std::move(folder), std::move(names.front())};
        names.pop_front();
        const bool last = names.empty();
        if (place.name.empty() || place.name == "." || place.name == "..") {
            folder =
                place.name == ".." ? OpenFolder(place.folder.get(), "..") : std::move(place.folder);
            continue;
        }
        struct stat info {};
        if (LookAt(place, info)) {
            if (last)
                return place;
            if (place.kind == Kind::missing)
                throw Error(ENOENT);
            folder = OpenFolder(place.folder.get(), place.name.c_str());
            continue;
        }
        if (++links > kMostLinks)
            throw Error(ELOOP);
        CheckMayFollow(place.folder, info);
        const fs::path text = ReadLink(place);
        folder = text.is_absolute() ? OpenFolder(AT_FDCWD, "/") : std::move(place.folder);
        std::deque<std::string> fromLink = NamesOf(text);
        names.insert(names.begin(), fromLink.begin(), fromLink.end());
    }
    // The path ends in a folder: "..", ".", or a link's text with a slash at its end.
    Place itself{std::move(folder), "."};
    struct stat info {};
    LookAt(itself, info);
    return itself;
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

InputFile::InputFile(const Place& place) {
    struct stat info {};
    file_ = OpenRegular(place, O_RDONLY, info);
    // A sparse file's holes take no room on the disk, and read as zero bytes, which end the
    // text: only what the disk holds can be read before them.
    constexpr off_t kBlockSize = 512;
    size_ = static_cast<std::size_t>(std::min(info.st_size, info.st_blocks * kBlockSize));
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

ExistingFile::ExistingFile(const Place& place) {
    file_ = OpenRegular(place, O_WRONLY, identity_);
}

bool ExistingFile::MustStayInPlace() const {
    return identity_.st_nlink > 1 || HasExtendedAttributes(file_);
}

void ExistingFile::Rewrite(std::string_view content) {
    const off_t oldSize = identity_.st_size;
    const std::size_t kept = std::min(content.size(), static_cast<std::size_t>(oldSize));
    try {
        // What lies past the old end is written first: a full disk stops it before any old byte
        // is overwritten.
        PwriteAll(file_, content.substr(kept), oldSize);
        PwriteAll(file_, content.substr(0, kept), 0);
    } catch (const Error&) {
        // Cut back to its old size, a file whose growth failed is as it was.
        if (content.size() > kept)
            System().Ftruncate(file_.get(), oldSize);
        throw;
    }
    if (System().Ftruncate(file_.get(), static_cast<off_t>(content.size())) != 0)
        throw LastError();
    Sync(file_);
    file_.Close();
}

ReplacementFile::ReplacementFile(const Place& place) : place_(place) {
    auto [file, name] =
        CreateBeside(place, place.kind == Kind::file ? kReplacementMode : kNewFileMode);
    file_ = std::move(file);
    hiddenName_ = std::move(name);
}

ReplacementFile::~ReplacementFile() {
    // Unnamed while it is open, the file goes with its descriptor.
    if (HasHiddenName())
        RemoveHiddenName();
}

bool ReplacementFile::TakeIdentityOf(const struct stat& old) {
    // Only the administrator may give a file away, and others only to a group of their own; what
    // a change could not give is found below. The owner comes first because a change of owner
    // clears the set-id bits.
    static_cast<void>(System().Fchown(file_.get(), old.st_uid, old.st_gid));
    static_cast<void>(System().Fchmod(file_.get(), old.st_mode & 07777));
    struct stat made {};
    if (System().Fstat(file_.get(), &made) != 0)
        throw LastError();
    // A folder's default access control list gives every new file in it one of its own.
    return made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
           (made.st_mode & 07777) == (old.st_mode & 07777) && !HasExtendedAttributes(file_);
}

void ReplacementFile::Write(std::string_view bytes) {
    PwriteAll(file_, bytes, written_);
    written_ += static_cast<off_t>(bytes.size());
}

void ReplacementFile::Finish() {
    Sync(file_);
}

void ReplacementFile::GiveHiddenName() {
    const std::string self = OwnDescriptorPath(file_);
    hiddenName_ = OnFreeHiddenName(place_.name, [&](const std::string& hidden) {
        return System().Linkat(AT_FDCWD, self.c_str(), place_.folder.get(), hidden.c_str(),
                               AT_SYMLINK_FOLLOW) == 0;
    });
}

void ReplacementFile::RemoveHiddenName() {
    // Only while the name is still this file's: in a folder that others may write, someone may
    // have put a file of theirs under it.
    struct stat named {};
    struct stat own {};
    if (System().Fstatat(place_.folder.get(), hiddenName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        System().Fstat(file_.get(), &own) == 0 && SameFile(named, own))
        System().Unlinkat(place_.folder.get(), hiddenName_.c_str(), 0);
    hiddenName_.clear();
}

void ReplacementFile::TakePlace() {
    const bool replaces = place_.kind == Kind::file;
    if (!HasHiddenName() && !replaces) {
        // A link made now fails where a file appeared meanwhile, rather than replacing it.
        if (System().Linkat(AT_FDCWD, OwnDescriptorPath(file_).c_str(), place_.folder.get(),
                            place_.name.c_str(), AT_SYMLINK_FOLLOW) != 0)
            throw LastError();
    } else {
        // No system call replaces a file by an unnamed one: a name is needed for the moment.
        if (!HasHiddenName())
            GiveHiddenName();
        RenameOverPlace(replaces ? 0 : RENAME_NOREPLACE);
        hiddenName_.clear();
    }
    file_.Close();
    SyncFolder(place_.folder);
}

void ReplacementFile::RenameOverPlace(unsigned flags) {
    const auto rename = [&](unsigned with) {
        return System().Renameat2(place_.folder.get(), hiddenName_.c_str(), place_.folder.get(),
                                  place_.name.c_str(), with);
    };
    // A file system that knows no flags renames as rename() does.
    if (rename(flags) != 0 && (flags == 0 || errno != EINVAL || rename(0) != 0))
        throw LastError();
}

} // namespace bitremap::file_system
