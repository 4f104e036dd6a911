// SPDX-License-Identifier: MIT
#pragma once

// The system calls that the settings file's operations make, behind one object, so that a test
// can make any of them fail as the system would (a disk error, a full disk, an interrupted write)
// inside its own process. Each call behaves as the POSIX call of its name: a result below zero
// means failure, with the reason in errno.

#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>

namespace bitremap::file_system {

class SystemCalls {
public:
    SystemCalls() = default;
    virtual ~SystemCalls() = default;
    SystemCalls(const SystemCalls&) = delete;
    SystemCalls& operator=(const SystemCalls&) = delete;

    virtual int Open(const char* path, int flags, mode_t mode);
    virtual ssize_t Read(int descriptor, void* buffer, size_t size);
    virtual ssize_t Write(int descriptor, const void* bytes, size_t size);
    virtual int Fsync(int descriptor);
    virtual int Close(int descriptor);
    virtual int Stat(const char* path, struct stat* info);
    virtual int Fstat(int descriptor, struct stat* info);
    virtual int Fchmod(int descriptor, mode_t mode);
    virtual int Fchown(int descriptor, uid_t owner, gid_t group);
    virtual int Ftruncate(int descriptor, off_t length);
    // Returns the error number itself, as posix_fallocate does, rather than setting errno.
    virtual int PosixFallocate(int descriptor, off_t offset, off_t length);
    virtual int Flock(int descriptor, int operation);
    virtual int Linkat(int old_folder, const char* old_path, int new_folder, const char* new_path,
                       int flags);
    virtual int Rename(const char* old_path, const char* new_path);
    virtual int Unlink(const char* path);

    // As std::filesystem's functions of these names, which set error on failure.
    virtual std::filesystem::file_status Status(const std::filesystem::path& path,
                                                std::error_code& error);
    virtual std::filesystem::file_status SymlinkStatus(const std::filesystem::path& path,
                                                       std::error_code& error);
    virtual std::filesystem::path ReadSymlink(const std::filesystem::path& path,
                                              std::error_code& error);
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
