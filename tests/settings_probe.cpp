// SPDX-License-Identifier: MIT
// One load or save of the settings in a folder, for the tests that need another user or tighter
// resource limits than the test runs with. Prints the error text, if any, and exits with 1 then.
//
//   settings_probe load|save FOLDER [file-size-limit|open-file-limit N]

#include "settings/settings.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>

namespace {

// A resource limit lowered for the life of this object.
class LoweredLimit {
public:
    LoweredLimit(int resource, rlim_t value) : resource_(resource) {
        getrlimit(resource_, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = value;
        setrlimit(resource_, &lowered);
    }
    // Restores the limit before the sanitizers' checks at exit, which open files of their own.
    ~LoweredLimit() { setrlimit(resource_, &old_); }
    LoweredLimit(const LoweredLimit&) = delete;
    LoweredLimit& operator=(const LoweredLimit&) = delete;

private:
    int resource_;
    rlimit old_{};
};

int ResourceNamed(std::string_view name) {
    if (name == "file-size-limit") {
        // A write past the limit then fails with EFBIG instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        return RLIMIT_FSIZE;
    }
    if (name == "open-file-limit")
        return RLIMIT_NOFILE;
    std::cerr << "unknown limit " << name << '\n';
    std::exit(2);
}

std::optional<std::string> Run(std::string_view action, const char* folder) {
    bitremap::MappingTable table;
    try {
        if (action == "load")
            bitremap::LoadSettings(table, folder);
        else
            bitremap::SaveSettings(table, folder);
    } catch (const bitremap::SettingsError& error) {
        return error.what();
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view action = argc > 1 ? argv[1] : "";
    if ((argc != 3 && argc != 5) || (action != "load" && action != "save")) {
        std::cerr << "usage: settings_probe load|save FOLDER [file-size-limit|open-file-limit N]\n";
        return 2;
    }
    std::optional<LoweredLimit> limit;
    if (argc == 5)
        limit.emplace(ResourceNamed(argv[3]), std::strtoul(argv[4], nullptr, 10));
    const std::optional<std::string> error = Run(action, argv[2]);
    limit.reset();
    if (!error)
        return 0;
    std::cout << *error;
    return 1;
}
