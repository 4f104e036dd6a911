// SPDX-License-Identifier: MIT
// A "savc" of arbitrary bytes loads without error to the lines a plain reading of the rules
// gives, and a save of what was loaded loads again to the very same sixteen texts, leaving
// nothing but "savc" in its folder.

#include "check.h"
#include "settings/encoding.h"
#include "settings/settings.h"
#include "tests/support/files.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bitremap::fuzz {
namespace {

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
    for (std::size_t line = 0; line < lines.size(); ++line)
        if (table.entry(line) != DecodeLine(lines[line]))
            return false;
    return true;
}

// A SettingsError thrown here is a finding as much as a broken property: the file exists and can
// be read, so loading it and saving beside it must not fail. It escapes, and libFuzzer reports
// the abort with the error's text. So does the error of a fuzz input that cannot be written.
void Check(std::string_view bytes) {
    // Of this process's own, so that parallel fuzzing processes do not share a file.
    static const TemporaryFolder folder;
    WriteBytes(folder.path() / "savc", bytes);
    const MappingTable first = Load(folder.path());
    Require(HoldsLines(first, PlainLines(bytes)), "a load gives the lines of the plain rules");
    SaveSettings(first, folder.path());
    Require(NamesIn(folder.path()) == std::vector<std::string>{"savc"},
            "a save leaves only savc in its folder");
    const MappingTable second = Load(folder.path());
    Require(first == second, "a saved table loads back to the same sixteen texts");
}

} // namespace
} // namespace bitremap::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bitremap::fuzz::Check({reinterpret_cast<const char*>(data), size});
    return 0;
}
