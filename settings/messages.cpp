// SPDX-License-Identifier: MIT
#include "settings/messages.h"

namespace bitremap {

namespace {

// Words the errors for a settings file, quoting the path and, where there is one, the system's
// reason. CannotOpenMessage and CannotCreateMessage differ only in the verb they pass to
// FileMessage, which trims the reason so that the text does not end in a full stop.
std::string FileMessage(std::string_view action, std::string_view fullPath,
                        std::string_view systemMessage) {
    std::string text = "Cannot ";
    text.append(action).append(" file \"").append(fullPath).append("\". ");
    return text.append(TrimmedReason(systemMessage));
}

} // namespace

std::string_view TrimmedReason(std::string_view systemMessage) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and cut
    // as blanks. "denied. \n" loses the line feed, the space, then the stop.
    while (!systemMessage.empty() && (static_cast<unsigned char>(systemMessage.back()) <= 0x20 ||
                                      systemMessage.back() == '.'))
        systemMessage.remove_suffix(1);
    return systemMessage;
}

std::string CannotOpenMessage(std::string_view fullPath, std::string_view systemMessage) {
    return FileMessage("open", fullPath, systemMessage);
}

std::string CannotCreateMessage(std::string_view fullPath, std::string_view systemMessage) {
    return FileMessage("create", fullPath, systemMessage);
}

std::string NotEnoughMemoryMessage(std::string_view fullPath) {
    std::string text = "Not enough memory to read file \"";
    return text.append(fullPath).append("\"");
}

std::string InputOutputMessage(file_system::Failure failure, int code) {
    switch (failure) {
    case file_system::Failure::pathNotFound:
        return "Invalid filename";
    case file_system::Failure::tooManyOpenFiles:
        return "Too many open files";
    case file_system::Failure::accessDenied:
        return "File access denied";
    case file_system::Failure::diskFull:
        return "Disk full";
    case file_system::Failure::other:
        break;
    }
    // Only this text uses code; the named failures ignore it.
    return "I/O error " + std::to_string(code);
}

} // namespace bitremap
