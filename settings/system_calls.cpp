// SPDX-License-Identifier: MIT
#include "settings/system_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace bitremap::file_system {

namespace {

SystemCalls& TheSystemsOwn() {
    static SystemCalls calls;
    return calls;
}

SystemCalls* current = nullptr;

} // namespace

int SystemCalls::Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

ssize_t SystemCalls::Read(int descriptor, void* buffer, size_t size) {
    return ::read(descriptor, buffer, size);
}

ssize_t SystemCalls::Write(int descriptor, const void* bytes, size_t size) {
    return ::write(descriptor, bytes, size);
}

int SystemCalls::Fsync(int descriptor) {
    return ::fsync(descriptor);
}

int SystemCalls::Close(int descriptor) {
    return ::close(descriptor);
}

int SystemCalls::Stat(const char* path, struct stat* info) {
    return ::stat(path, info);
}

int SystemCalls::Fstat(int descriptor, struct stat* info) {
    return ::fstat(descriptor, info);
}

int SystemCalls::Fchmod(int descriptor, mode_t mode) {
    return ::fchmod(descriptor, mode);
}

int SystemCalls::Fchown(int descriptor, uid_t owner, gid_t group) {
    return ::fchown(descriptor, owner, group);
}

int SystemCalls::Ftruncate(int descriptor, off_t length) {
    return ::ftruncate(descriptor, length);
}

int SystemCalls::PosixFallocate(int descriptor, off_t offset, off_t length) {
    return ::posix_fallocate(descriptor, offset, length);
}

int SystemCalls::Flock(int descriptor, int operation) {
    return ::flock(descriptor, operation);
}

int SystemCalls::Linkat(int old_folder, const char* old_path, int new_folder, const char* new_path,
                        int flags) {
    return ::linkat(old_folder, old_path, new_folder, new_path, flags);
}

int SystemCalls::Rename(const char* old_path, const char* new_path) {
    return ::rename(old_path, new_path);
}

int SystemCalls::Unlink(const char* path) {
    return ::unlink(path);
}

std::filesystem::file_status SystemCalls::Status(const std::filesystem::path& path,
                                                 std::error_code& error) {
    return std::filesystem::status(path, error);
}

std::filesystem::file_status SystemCalls::SymlinkStatus(const std::filesystem::path& path,
                                                        std::error_code& error) {
    return std::filesystem::symlink_status(path, error);
}

std::filesystem::path SystemCalls::ReadSymlink(const std::filesystem::path& path,
                                               std::error_code& error) {
    return std::filesystem::read_symlink(path, error);
}

SystemCalls& System() {
    return current != nullptr ? *current : TheSystemsOwn();
}

SystemCallsReplacement::SystemCallsReplacement(SystemCalls& calls) : previous_(current) {
    current = &calls;
}

SystemCallsReplacement::~SystemCallsReplacement() {
    current = previous_;
}

} // namespace bitremap::file_system
