// SPDX-License-Identifier: MIT
#pragma once

// The texts of the settings' errors, as the user reads them. None ends in a full stop: the error
// display adds it.

#include "settings/file_system.h"

#include <string>
#include <string_view>

namespace bitremap {

inline constexpr std::string_view kStreamWriteError = "Stream write error";

// The system's message as the texts quote it: without the trailing blanks, control characters
// and full stops that some systems end their messages with.
std::string_view TrimmedReason(std::string_view systemMessage);

// Cannot open file "FULL_PATH". REASON
std::string CannotOpenMessage(std::string_view fullPath, std::string_view systemMessage);

// Cannot create file "FULL_PATH". REASON
std::string CannotCreateMessage(std::string_view fullPath, std::string_view systemMessage);

// The input/output error for a file that cannot be created, such as "File access denied", or
// "I/O error N" with the system's number for a failure that has no text of its own.
std::string InputOutputMessage(file_system::Failure failure, int code);

// Not enough memory to read file "FULL_PATH"
std::string NotEnoughMemoryMessage(std::string_view fullPath);

} // namespace bitremap
