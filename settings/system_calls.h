// SPDX-License-Identifier: MIT
#pragma once

// Internal to settings/. The system calls that the settings file's operations make, every one of
// them, behind one object, so that a test can make any of them fail as the system would (a disk
// error, a full disk, an interrupted write) or play another user, inside its own process. Each
// call behaves as the POSIX or Linux call of its name: a result below zero means failure, with
// the reason in errno.

#include <sys/stat.h>
#include <sys/types.h>

namespace bitremap::file_system {

class SystemCalls {
public:
    SystemCalls() = default;
    virtual ~SystemCalls() = default;
    SystemCalls(const SystemCalls&) = delete;
    SystemCalls& operator=(const SystemCalls&) = delete;

    virtual int Openat(int folder, const char* path, int flags, mode_t mode);
    virtual ssize_t Read(int descriptor, void* buffer, size_t size);
    virtual ssize_t Pwrite(int descriptor, const void* bytes, size_t size, off_t offset);
    virtual int Fsync(int descriptor);
    virtual int Close(int descriptor);
    virtual int Fstat(int descriptor, struct stat* info);
    virtual int Fstatat(int folder, const char* path, struct stat* info, int flags);
    virtual ssize_t Readlinkat(int folder, const char* path, char* buffer, size_t size);
    virtual ssize_t Flistxattr(int descriptor, char* names, size_t size);
    virtual int Fchmod(int descriptor, mode_t mode);
    virtual int Fchown(int descriptor, uid_t owner, gid_t group);
    virtual int Ftruncate(int descriptor, off_t length);
    virtual int Linkat(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
                       int flags);
    virtual int Renameat2(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
                          unsigned flags);
    virtual int Unlinkat(int folder, const char* path, int flags);
    // Returns buffer, or nullptr on failure.
    virtual char* Getcwd(char* buffer, size_t size);
    virtual ssize_t Getrandom(void* buffer, size_t size, unsigned flags);
    // Never fails.
    virtual uid_t Geteuid();
};

// The calls in use: the system's own unless a SystemCallsReplacement is alive.
SystemCalls& System();

// Puts calls in the place of the system's own for the life of this object; for tests.
class SystemCallsReplacement {
public:
    explicit SystemCallsReplacement(SystemCalls& calls);
    ~SystemCallsReplacement();
    SystemCallsReplacement(const SystemCallsReplacement&) = delete;
    SystemCallsReplacement& operator=(const SystemCallsReplacement&) = delete;

private:
    SystemCalls* previous_;
};

} // namespace bitremap::file_system
