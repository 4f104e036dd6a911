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
    open_unnamed, // openat with O_TMPFILE
    create,       // openat with O_CREAT
    open_folder,  // openat with O_PATH, of a folder to look at the names in it
    open,         // any other openat
    read,
    write,
    fsync,
    close,
    fstat,
    lstat,            // fstatat of the name "savc", which never follows a link here
    lstat_on_the_way, // fstatat of any other name: a folder on the way, a link's
    look_at_proc,     // fstatat of /proc/self/fd, through which an unnamed file gets its name
    read_link,
    list_attributes,
    fchmod,
    fchown,
    link,
    rename,
    unlink,
    working_directory,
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
    void LimitWrites(std::size_t bytes) { write_budget_ = bytes; }
    // Plays the user user, as far as this process's rights are concerned.
    void PretendUser(uid_t user) { user_ = user; }
    std::size_t reads() const { return reads_; }

    int Openat(int folder, const char* path, int flags, mode_t mode) override {
        const Call call = (flags & O_TMPFILE) == O_TMPFILE ? Call::open_unnamed
                          : (flags & O_CREAT) != 0         ? Call::create
                          : (flags & O_PATH) != 0          ? Call::open_folder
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
            ++folder_syncs_;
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
        const Call call = name == "/proc/self/fd" ? Call::look_at_proc
                          : name == "savc"        ? Call::lstat
                                                  : Call::lstat_on_the_way;
        return Fails(call) ? -1 : SystemCalls::Fstatat(folder, path, info, flags);
    }
    ssize_t Readlinkat(int folder, const char* path, char* buffer, size_t size) override {
        return Fails(Call::read_link) ? -1 : SystemCalls::Readlinkat(folder, path, buffer, size);
    }
    ssize_t Flistxattr(int descriptor, char* names, size_t size) override {
        return Fails(Call::list_attributes) ? -1 : SystemCalls::Flistxattr(descriptor, names, size);
    }
    int Fchmod(int descriptor, mode_t mode) override {
        return Fails(Call::fchmod) ? -1 : SystemCalls::Fchmod(descriptor, mode);
    }
    int Fchown(int descriptor, uid_t owner, gid_t group) override {
        return Fails(Call::fchown) ? -1 : SystemCalls::Fchown(descriptor, owner, group);
    }
    int Linkat(int old_folder, const char* old_path, int new_folder, const char* new_path,
               int flags) override {
        return Fails(Call::link)
                   ? -1
                   : SystemCalls::Linkat(old_folder, old_path, new_folder, new_path, flags);
    }
    int Renameat2(int old_folder, const char* old_path, int new_folder, const char* new_path,
                  unsigned flags) override {
        return Fails(Call::rename)
                   ? -1
                   : SystemCalls::Renameat2(old_folder, old_path, new_folder, new_path, flags);
    }
    int Unlinkat(int folder, const char* path, int flags) override {
        return Fails(Call::unlink) ? -1 : SystemCalls::Unlinkat(folder, path, flags);
    }
    char* Getcwd(char* buffer, size_t size) override {
        return Fails(Call::working_directory) ? nullptr : SystemCalls::Getcwd(buffer, size);
    }
    ssize_t Getrandom(void* buffer, size_t size, unsigned flags) override {
        return Fails(Call::random) ? -1 : SystemCalls::Getrandom(buffer, size, flags);
    }
    uid_t Geteuid() override { return user_ ? *user_ : SystemCalls::Geteuid(); }
    // How often a folder was brought to the disk, as after a new name in it.
    int folder_syncs() const { return folder_syncs_; }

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
        if (write_budget_) {
            if (*write_budget_ == 0) {
                errno = ENOSPC;
                return false;
            }
            size = std::min(size, *write_budget_);
            *write_budget_ -= size;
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
    std::optional<std::size_t> write_budget_;
    std::optional<uid_t> user_;
    std::size_t reads_ = 0;
    int folder_syncs_ = 0;
    file_system::SystemCallsReplacement replacement_{*this};
};

} // namespace bitremap
