// SPDX-License-Identifier: MIT
#include "convert_tool/files.h"

#include "conversion/joined_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace bitremap {

namespace {

namespace fs = std::filesystem;

// From this size on a piece is written as it is.
constexpr std::size_t kDirect = 16 * 1024;

std::string Reason(int number) {
    std::string reason = std::strerror(number);
    while (!reason.empty() &&
           (static_cast<unsigned char>(reason.back()) <= 0x20 || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

std::string FullPath(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return (error ? path : absolute).lexically_normal().string();
}

std::string FileMessage(std::string_view action, std::string_view described, int number) {
    std::string message = "Cannot ";
    return message.append(action).append(" ").append(described).append(". ").append(Reason(number));
}

std::string DescribedFile(const fs::path& path) {
    return "file \"" + FullPath(path) + "\"";
}

[[noreturn]] void Fail(std::string_view action, std::string_view described) {
    throw FileError(FileMessage(action, described, errno));
}

// The mode a new file gets: that of the file it replaces, or what the umask leaves of 0666.
mode_t NewFileMode(const fs::path& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0)
        return status.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

Input::Input(const std::optional<fs::path>& path)
    : descriptor_(STDIN_FILENO), name_(path ? path->string() : "<stdin>"),
      described_(path ? DescribedFile(*path) : "the standard input") {
    if (!path)
        return;
    descriptor_ = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0)
        Fail("open", described_);
}

Input::~Input() {
    if (descriptor_ != STDIN_FILENO)
        ::close(descriptor_);
}

std::size_t Input::Read(std::span<char> buffer) {
    for (;;) {
        const ssize_t count = ::read(descriptor_, buffer.data(), buffer.size());
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            Fail("read", described_);
    }
}

Output::Output(const std::optional<fs::path>& path)
    : described_(path ? DescribedFile(*path) : "the standard output") {
    buffer_.reserve(kPiece);
    if (!path)
        return;
    // A link is followed: the file it leads to is replaced, and the link stays.
    std::error_code error;
    target_ = fs::is_symlink(*path, error) ? fs::canonical(*path, error) : *path;
    if (error)
        target_ = *path;
    std::string name =
        (target_->parent_path() / JoinedText({".", target_->filename().string(), ".XXXXXX"}))
            .string();
    descriptor_ = ::mkstemp(name.data());
    if (descriptor_ < 0)
        Fail("create", described_);
    temporary_ = name;
    ::fchmod(descriptor_, NewFileMode(*target_));
}

Output::~Output() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
}

// Large pieces go to the file as they are, without a copy; small ones are gathered first.
void Output::Write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > kPiece || (bytes.size() >= kDirect && descriptor_ >= 0)) {
        Flush();
        if (bytes.size() >= kDirect) {
            WriteAll(descriptor_, bytes, described_);
            return;
        }
    }
    buffer_.append(bytes);
}

// The standard output's bytes stay in memory up to one piece; beyond it they go to a file that
// has no name, so that nothing is left behind whatever happens.
void Output::Flush() {
    if (descriptor_ < 0)
        Spill();
    WriteAll(descriptor_, buffer_, described_);
    buffer_.clear();
}

void Output::Spill() {
    const char* folder = std::getenv("TMPDIR");
    const fs::path temporaryFolder = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    descriptor_ = ::open(temporaryFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor_ < 0)
        Fail("create", "a temporary file in \"" + FullPath(temporaryFolder) + "\"");
}

void Output::WriteAll(int descriptor, std::string_view bytes, const std::string& described) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            Fail("write", described);
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

// Copies the spill file to the standard output inside the kernel, without its bytes passing
// through this process; returns how far it got, which is all of it unless the standard output is
// one that the kernel does not copy to (a file opened to append), where the rest is read and
// written.
off_t Output::SendSpill() {
    off_t sent = 0;
    for (;;) {
        // As much as one call moves, which is where Linux stops a call anyway.
        constexpr std::size_t kMostSent = 0x7ffff000;
        const ssize_t count = ::sendfile(STDOUT_FILENO, descriptor_, &sent, kMostSent);
        if (count > 0 || (count < 0 && errno == EINTR))
            continue;
        if (count == 0 || errno == EINVAL || errno == ENOSYS)
            return sent;
        Fail("write", described_);
    }
}

void Output::Commit() {
    if (target_) {
        Flush();
        const int descriptor = std::exchange(descriptor_, -1);
        if (::close(descriptor) != 0)
            Fail("write", described_);
        if (::rename(temporary_.c_str(), target_->c_str()) != 0)
            Fail("create", described_);
        committed_ = true;
        return;
    }
    if (descriptor_ >= 0) {
        Flush();
        const off_t sent = SendSpill();
        if (::lseek(descriptor_, sent, SEEK_SET) != sent)
            Fail("write", described_);
        std::string piece(kPiece, '\0');
        for (;;) {
            const ssize_t count = ::read(descriptor_, piece.data(), piece.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                Fail("write", described_);
            if (count == 0)
                break;
            WriteAll(STDOUT_FILENO, std::string_view(piece.data(), static_cast<std::size_t>(count)),
                     described_);
        }
    } else {
        WriteAll(STDOUT_FILENO, buffer_, described_);
        buffer_.clear();
    }
    committed_ = true;
}

} // namespace bitremap
