// SPDX-License-Identifier: MIT
#include "settings/format.h"

#include "settings/encoding.h"

#include <tuple>
#include <utility>

namespace bitremap {

namespace {

constexpr std::string_view kLineEndsAndZero{"\r\n\0", 3};
constexpr std::size_t kRowCount = std::tuple_size_v<decltype(MappingTable::rows)>;
static_assert(2 * kRowCount == kSettingsLineCount, "a source and a destination line per row");

} // namespace

bool LineSplitter::Feed(std::string_view piece) {
    while (!complete_ && !piece.empty()) {
        if (after_cr_ && piece.front() == '\n')
            piece.remove_prefix(1);
        after_cr_ = false;
        const std::size_t stop = piece.find_first_of(kLineEndsAndZero);
        current_.append(piece.substr(0, stop));
        if (stop == std::string_view::npos)
            break;
        const char stop_char = piece[stop];
        piece.remove_prefix(stop + 1);
        if (stop_char == '\0') {
            complete_ = true;
            break;
        }
        EndLine();
        after_cr_ = stop_char == '\r';
    }
    return !complete_;
}

SettingsLines LineSplitter::Lines() && {
    if (ended_ < kSettingsLineCount)
        lines_[ended_] = std::move(current_);
    return std::move(lines_);
}

void LineSplitter::EndLine() {
    lines_[ended_++] = std::exchange(current_, {});
    complete_ = ended_ == kSettingsLineCount;
}

SettingsLines LinesOf(const MappingTable& table) {
    SettingsLines lines;
    for (std::size_t row = 0; row < kRowCount; ++row) {
        lines[row] = table.rows[row].source;
        lines[kRowCount + row] = table.rows[row].destination;
    }
    return lines;
}

void FillTable(MappingTable& table, const SettingsLines& lines) {
    for (std::size_t row = 0; row < kRowCount; ++row) {
        table.rows[row].source = DecodeLine(lines[row]);
        table.rows[row].destination = DecodeLine(lines[kRowCount + row]);
    }
}

std::optional<std::size_t> FirstUnstorableLine(const SettingsLines& lines) {
    for (std::size_t line = 0; line < lines.size(); ++line)
        if (lines[line].find_first_of(kLineEndsAndZero) != std::string::npos)
            return line;
    return std::nullopt;
}

std::string EntryNameOf(std::size_t line) {
    return {static_cast<char>('a' + line % kRowCount), line < kRowCount ? '1' : '2'};
}

std::string FileContent(const SettingsLines& lines) {
    std::string content;
    for (const std::string& line : lines)
        content.append(line).append("\r\n");
    return content;
}

} // namespace bitremap
