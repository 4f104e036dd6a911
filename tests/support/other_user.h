// SPDX-License-Identifier: MIT
#pragma once

// Commands for tests that need another user than the one they run as: root, whom permission bits
// do not bind, becomes "nobody" for them. RunProbe is there for a target that defines
// BITREMAP_SETTINGS_PROBE as the path of settings_probe.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bitremap {

struct CommandResult {
    int exitCode; // -1 when the command did not exit of itself
    std::string output;
};

// What the probe printed, and how it exited.
using ProbeResult = CommandResult;

// text as one word of the shell, whatever it holds.
inline std::string ShellWord(std::string_view text) {
    std::string word = "'";
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// Runs command with the shell and gives its standard output.
inline CommandResult RunCommand(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[256];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, count);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

#ifdef BITREMAP_SETTINGS_PROBE
// Runs the probe, after prefix (e.g. a change of user), with args.
inline ProbeResult RunProbe(std::string_view prefix, const std::vector<std::string>& args) {
    std::string command(prefix);
    command += ShellWord(BITREMAP_SETTINGS_PROBE);
    for (const std::string& arg : args) {
        command += ' ';
        command += ShellWord(arg);
    }
    return RunCommand(command);
}
#endif

// The command prefix that runs the probe as a user whom permission bits bind, which root is not;
// nothing when no such user can be had.
inline std::optional<std::string> OrdinaryUserPrefix() {
    if (::geteuid() != 0)
        return "";
    const std::string prefix = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    if (std::system((prefix + "true >/dev/null 2>&1").c_str()) != 0)
        return std::nullopt;
    return prefix;
}

// Gives path to the user of OrdinaryUserPrefix, as a file of the user's own would be.
inline void GiveToOrdinaryUser(const std::filesystem::path& path) {
    if (::geteuid() != 0)
        return;
    const passwd* user = ::getpwnam("nobody");
    const group* group = ::getgrnam("nogroup");
    if (user == nullptr || group == nullptr || ::chown(path.c_str(), user->pw_uid, group->gr_gid))
        throw std::runtime_error("cannot give " + path.string() + " to nobody");
}

} // namespace bitremap
