// SPDX-License-Identifier: MIT
#include "settings/system_calls.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace bitremap::file_system {

namespace {

// Passes system calls through one replaceable object. The SystemCalls methods forward their
// arguments and return the result unchanged, leaving errno for the caller to read. System() picks
// the object in use: the one a living SystemCallsReplacement has put in current, else the one
// built here at first use.
SystemCalls& TheSystemsOwn() {
    static SystemCalls calls;
    return calls;
}

// Null while no replacement is active. It does not own the object it points to.
SystemCalls* current = nullptr;

} // namespace

int SystemCalls::Openat(int folder, const char* path, int flags, mode_t mode) {
    return ::openat(folder, path, flags, mode);
}

// May return fewer bytes than size, or -1 with EINTR; nothing is retried here, so the caller must
// loop.
ssize_t SystemCalls::Read(int descriptor, void* buffer, size_t size) {
    return ::read(descriptor, buffer, size);
}

ssize_t SystemCalls::Pwrite(int descriptor, const void* bytes, size_t size, off_t offset) {
    return ::pwrite(descriptor, bytes, size, offset);
}

int SystemCalls::Fsync(int descriptor) {
    return ::fsync(descriptor);
}

int SystemCalls::Close(int descriptor) {
    return ::close(descriptor);
}

int SystemCalls::Fstat(int descriptor, struct stat* info) {
    return ::fstat(descriptor, info);
}

int SystemCalls::Fstatat(int folder, const char* path, struct stat* info, int flags) {
    return ::fstatat(folder, path, info, flags);
}

// The system adds no terminating zero, and a result equal to size may mean that the target was cut
// short.
ssize_t SystemCalls::Readlinkat(int folder, const char* path, char* buffer, size_t size) {
    return ::readlinkat(folder, path, buffer, size);
}

ssize_t SystemCalls::Flistxattr(int descriptor, char* names, size_t size) {
    return ::flistxattr(descriptor, names, size);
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

int SystemCalls::Linkat(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
                        int flags) {
    return ::linkat(oldFolder, oldPath, newFolder, newPath, flags);
}

int SystemCalls::Renameat2(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
                           unsigned flags) {
    return ::renameat2(oldFolder, oldPath, newFolder, newPath, flags);
}

int SystemCalls::Unlinkat(int folder, const char* path, int flags) {
    return ::unlinkat(folder, path, flags);
}

char* SystemCalls::Getcwd(char* buffer, size_t size) {
    return ::getcwd(buffer, size);
}

ssize_t SystemCalls::Getrandom(void* buffer, size_t size, unsigned flags) {
    return ::getrandom(buffer, size, flags);
}

uid_t SystemCalls::Geteuid() {
    return ::geteuid();
}

SystemCalls& System() {
    return current != nullptr ? *current : TheSystemsOwn();
}

// Saves the former object before changing current, so replacements can nest. calls is kept by
// address and must outlive this object.
SystemCallsReplacement::SystemCallsReplacement(SystemCalls& calls) : previous_(current) {
    current = &calls;
}

// Replacements must end in reverse order: with A, then B, ending B brings back A's calls and
// ending A brings back null. Ending A first would let B restore A's calls afterwards.
SystemCallsReplacement::~SystemCallsReplacement() {
    current = previous_;
}

} // namespace bitremap::file_system
