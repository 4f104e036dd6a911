// SPDX-License-Identifier: MIT
#pragma once

// The input and the output of a conversion: a file or the standard streams. The output is
// written to a hidden file beside OUT, or held back for the standard output, and put in place
// only once the whole result is there, so that a failed conversion leaves OUT as it was.

#include "conversion/conversion.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace bitremap {

// Input is read and output written a piece at a time, large enough to cost few calls: each read
// and write costs the kernel a fixed amount beside its bytes. On a 100 MB font 1 MiB took about a
// tenth less time than 128 KiB, and 4 MiB, which outgrows the processor's second-level cache,
// more than either. The standard output is held in memory up to a piece and spilled to a
// temporary file beyond it.
inline constexpr std::size_t kPiece = 1 << 20;

// Thrown when a file cannot be opened, read or written; the message names it.
class FileError : public Error {
public:
    using Error::Error;
};

class Input {
public:
    // The file at path, or the standard input when there is none. Throws FileError.
    explicit Input(const std::optional<std::filesystem::path>& path);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Reads up to buffer's size; 0 at the end. Throws FileError.
    std::size_t Read(std::span<char> buffer);
    // The name that error messages give: the path as given, or "<stdin>".
    const std::string& name() const { return name_; }

private:
    int descriptor_;
    std::string name_;
    std::string described_;
};

class Output {
public:
    // Writes to path, or to the standard output when there is none. Throws FileError when the
    // file beside path cannot be created.
    explicit Output(const std::optional<std::filesystem::path>& path);
    // Without Commit nothing reaches path or the standard output.
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Write(std::string_view bytes);
    // Puts the whole output in place. Throws FileError.
    void Commit();

private:
    void Flush();
    void Spill();
    off_t SendSpill();
    void WriteAll(int descriptor, std::string_view bytes, const std::string& described);

    std::optional<std::filesystem::path> target_;
    std::filesystem::path temporary_;
    // The file the output goes to: the one beside the target, or the spill file that holds the
    // standard output's bytes once they outgrow memory; -1 while they fit in memory.
    int descriptor_ = -1;
    std::string buffer_;
    std::string described_;
    bool committed_ = false;
};

} // namespace bitremap
