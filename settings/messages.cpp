// SPDX-License-Identifier: MIT
#include "settings/messages.h"

namespace bitremap {

namespace {

std::string FileMessage(std::string_view action, std::string_view full_path,
                        std::string_view system_message) {
    std::string text = "Cannot ";
    text.append(action).append(" file \"").append(full_path).append("\". ");
    return text.append(TrimmedReason(system_message));
}

} // namespace

std::string_view TrimmedReason(std::string_view system_message) {
    while (!system_message.empty() && (static_cast<unsigned char>(system_message.back()) <= 0x20 ||
                                       system_message.back() == '.'))
        system_message.remove_suffix(1);
    return system_message;
}

std::string CannotOpenMessage(std::string_view full_path, std::string_view system_message) {
    return FileMessage("open", full_path, system_message);
}

std::string CannotCreateMessage(std::string_view full_path, std::string_view system_message) {
    return FileMessage("create", full_path, system_message);
}

std::string NotEnoughMemoryMessage(std::string_view full_path) {
    std::string text = "Not enough memory to read file \"";
    return text.append(full_path).append("\"");
}

std::string InputOutputMessage(file_system::Failure failure, int code) {
    switch (failure) {
    case file_system::Failure::path_not_found:
        return "Invalid filename";
    case file_system::Failure::too_many_open_files:
        return "Too many open files";
    case file_system::Failure::access_denied:
        return "File access denied";
    case file_system::Failure::disk_full:
        return "Disk full";
    case file_system::Failure::other:
        break;
    }
    return "I/O error " + std::to_string(code);
}

} // namespace bitremap
