// SPDX-License-Identifier: MIT
#pragma once

// The settings' system calls with chosen ones failing as the system would: a disk error, a full
// disk, a kernel without unnamed files, another user. Alive, an InjectedFailures object is the
// calls in use; a test derives from it to change a call's behaviour further.

#include "settings/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace bitremap {

// The system's own calls, of which chosen ones fail as the system would.
enum class Call {
    openUnnamed, // openat with O_TMPFILE
    create,      // openat with O_CREAT
    openFolder,  // openat with O_PATH, of a folder to look at the names in it
    open,        // any other openat
    read,
    write,
    fsync,
    close,
    fstat,
    lstat,         // fstatat of the name "savc", which never follows a link here
    lstatOnTheWay, // fstatat of any other name: a folder on the way, a link's
    lookAtProc,    // fstatat of /proc/self/fd, through which an unnamed file gets its name
    readLink,
    listAttributes,
    fchmod,
    fchown,
    link,
    rename,
    unlink,
    workingDirectory,
    random,
};

class InjectedFailures : public file_system::SystemCalls {
public:
    static constexpr int kEveryTime = -1;

    // The next times calls of call fail with the error number error, once after calls have
    // succeeded.
    void Fail(Call call, int error, int times = 1, int after = 0) {
        failures_[call] = {error, times, after};
    }
    // Writes past the first bytes fail for want of space, as on a full disk.
    void LimitWrites(std::size_t bytes) { writeBudget_ = bytes; }
    // Plays the user user, as far as this process's rights are concerned.
    void PretendUser(uid_t user) { user_ = user; }
    std::size_t reads() const { return reads_; }

    int Openat(int folder, const char* path, int flags, mode_t mode) override {
        const Call call = (flags & O_TMPFILE) == O_TMPFILE ? Call::openUnnamed
                          : (flags & O_CREAT) != 0         ? Call::create
                          : (flags & O_PATH) != 0          ? Call::openFolder
                                                           : Call::open;
        return Fails(call) ? -1 : SystemCalls::Openat(folder, path, flags, mode);
    }
    // Past a thousand reads of a small file the load must be going round in circles.
    ssize_t Read(int descriptor, void* buffer, size_t size) override {
        if (++reads_ > 1000)
            Fail(Call::read, EIO);
        return Fails(Call::read) ? -1 : SystemCalls::Read(descriptor, buffer, size);
    }
    ssize_t Pwrite(int descriptor, const void* bytes, size_t size, off_t offset) override {
        return Allowed(size) ? SystemCalls::Pwrite(descriptor, bytes, size, offset) : -1;
    }
    int Fsync(int descriptor) override {
        struct stat info {};
        if (SystemCalls::Fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode))
            ++folderSyncs_;
        return Fails(Call::fsync) ? -1 : SystemCalls::Fsync(descriptor);
    }
    // As Linux does, the descriptor is closed even when close reports an error.
    int Close(int descriptor) override {
        const int result = SystemCalls::Close(descriptor);
        return Fails(Call::close) ? -1 : result;
    }
    int Fstat(int descriptor, struct stat* info) override {
        return Fails(Call::fstat) ? -1 : SystemCalls::Fstat(descriptor, info);
    }
    int Fstatat(int folder, const char* path, struct stat* info, int flags) override {
        const std::string_view name = path;
        const Call call = name == "/proc/self/fd" ? Call::lookAtProc
                          : name == "savc"        ? Call::lstat
                                                  : Call::lstatOnTheWay;
        return Fails(call) ? -1 : SystemCalls::Fstatat(folder, path, info, flags);
    }
    ssize_t Readlinkat(int folder, const char* path, char* buffer, size_t size) override {
        return Fails(Call::readLink) ? -1 : SystemCalls::Readlinkat(folder, path, buffer, size);
    }
    ssize_t Flistxattr(int descriptor, char* names, size_t size) override {
        return Fails(Call::listAttributes) ? -1 : SystemCalls::Flistxattr(descriptor, names, size);
    }
    int Fchmod(int descriptor, mode_t mode) override {
        return Fails(Call::fchmod) ? -1 : SystemCalls::Fchmod(descriptor, mode);
    }
    int Fchown(int descriptor, uid_t owner, gid_t group) override {
        return Fails(Call::fchown) ? -1 : SystemCalls::Fchown(descriptor, owner, group);
    }
    int Linkat(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
               int flags) override {
        return Fails(Call::link)
                   ? -1
                   : SystemCalls::Linkat(oldFolder, oldPath, newFolder, newPath, flags);
    }
    int Renameat2(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
                  unsigned flags) override {
        return Fails(Call::rename)
                   ? -1
                   : SystemCalls::Renameat2(oldFolder, oldPath, newFolder, newPath, flags);
    }
    int Unlinkat(int folder, const char* path, int flags) override {
        return Fails(Call::unlink) ? -1 : SystemCalls::Unlinkat(folder, path, flags);
    }
    char* Getcwd(char* buffer, size_t size) override {
        return Fails(Call::workingDirectory) ? nullptr : SystemCalls::Getcwd(buffer, size);
    }
    ssize_t Getrandom(void* buffer, size_t size, unsigned flags) override {
        return Fails(Call::random) ? -1 : SystemCalls::Getrandom(buffer, size, flags);
    }
    uid_t Geteuid() override { return user_ ? *user_ : SystemCalls::Geteuid(); }
    // How often a folder was brought to the disk, as after a new name in it.
    int folder_syncs() const { return folderSyncs_; }

private:
    struct Failure {
        int error = 0;
        int times = 0;
        int after = 0;
    };

    // Whether a write of size bytes may go ahead; it may be cut to what the budget leaves.
    bool Allowed(size_t& size) {
        if (Fails(Call::write))
            return false;
        if (writeBudget_) {
            if (*writeBudget_ == 0) {
                errno = ENOSPC;
                return false;
            }
            size = std::min(size, *writeBudget_);
            *writeBudget_ -= size;
        }
        return true;
    }

    bool Fails(Call call) {
        Failure& failure = failures_[call];
        if (failure.times == 0)
            return false;
        if (failure.after > 0) {
            --failure.after;
            return false;
        }
        if (failure.times != kEveryTime)
            --failure.times;
        errno = failure.error;
        return true;
    }

    std::map<Call, Failure> failures_;
    std::optional<std::size_t> writeBudget_;
    std::optional<uid_t> user_;
    std::size_t reads_ = 0;
    int folderSyncs_ = 0;
    file_system::SystemCallsReplacement replacement_{*this};
};

} // namespace bitremap
