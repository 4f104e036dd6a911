// SPDX-License-Identifier: MIT
// A "savc" of arbitrary bytes loads without error to the lines a plain reading of the rules
// gives, and a save of what was loaded loads again to the very same sixteen texts, leaving
// nothing but "savc" in its folder.

#include "check.h"
#include "settings/encoding.h"
#include "settings/settings.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace bitremap::fuzz {
namespace {

// A folder of this process's own, so that parallel fuzzing processes do not share a file, and
// removed at the end of the run.
class ScratchFolder {
public:
    ScratchFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("bitremap-settings-fuzz-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directory(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Require(out.good(), "the fuzz input is written to savc");
}

// No line of the file can hold a line end or a zero byte, so this text in every entry shows
// which entries a load has not set.
MappingTable UnsetTable() {
    MappingTable table;
    for (MappingRow& row : table.rows)
        row = {"\n", "\n"};
    return table;
}

bool CouldBeALine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

MappingTable Load(const std::filesystem::path& folder) {
    MappingTable table = UnsetTable();
    LoadSettings(table, folder);
    for (const MappingRow& row : table.rows)
        Require(CouldBeALine(row.source) && CouldBeALine(row.destination),
                "a load sets all sixteen entries to texts without line ends or zero bytes");
    return table;
}

// The sixteen lines as the rules state them, a byte at a time: the text ends at the first zero
// byte, and CR LF, a lone CR and a lone LF each end a line.
std::vector<std::string> PlainLines(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string> lines(1);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] != '\r' && bytes[at] != '\n') {
            lines.back() += bytes[at];
            continue;
        }
        if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n')
            ++at;
        lines.emplace_back();
    }
    lines.resize(16);
    return lines;
}

bool HoldsLines(const MappingTable& table, const std::vector<std::string>& lines) {
    for (std::size_t row = 0; row < table.rows.size(); ++row)
        if (table.rows[row].source != DecodeLine(lines[row]) ||
            table.rows[row].destination != DecodeLine(lines[table.rows.size() + row]))
            return false;
    return true;
}

bool SameTexts(const MappingTable& a, const MappingTable& b) {
    for (std::size_t row = 0; row < a.rows.size(); ++row)
        if (a.rows[row].source != b.rows[row].source ||
            a.rows[row].destination != b.rows[row].destination)
            return false;
    return true;
}

bool OnlySavcIn(const std::filesystem::path& folder) {
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename() != "savc")
            return false;
        ++entries;
    }
    return entries == 1;
}

// A SettingsError thrown here is a finding as much as a broken property: the file exists and can
// be read, so loading it and saving beside it must not fail. It escapes, and libFuzzer reports
// the abort with the error's text.
void Check(std::string_view bytes) {
    static const ScratchFolder folder;
    WriteFile(folder.path() / "savc", bytes);
    const MappingTable first = Load(folder.path());
    Require(HoldsLines(first, PlainLines(bytes)), "a load gives the lines of the plain rules");
    SaveSettings(first, folder.path());
    Require(OnlySavcIn(folder.path()), "a save leaves only savc in its folder");
    const MappingTable second = Load(folder.path());
    Require(SameTexts(first, second), "a saved table loads back to the same sixteen texts");
}

} // namespace
} // namespace bitremap::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bitremap::fuzz::Check({reinterpret_cast<const char*>(data), size});
    return 0;
}
