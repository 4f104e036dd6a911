// SPDX-License-Identifier: MIT
#pragma once

// The layout of the settings file: sixteen lines, the sources of rows a to h and then their
// destinations, each line ended by CR LF.

#include "conversion/conversion.h"
#include "settings/encoding.h"
#include "settings/settings.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace bitremap {

// A line for each entry, in the entries' order.
inline constexpr std::size_t kSettingsLineCount = kEntryCount;

// The lines of the file in file order, as they are stored.
using SettingsLines = std::array<std::string, kSettingsLineCount>;

// Splits the file's text into its first sixteen lines as the file arrives piece by piece, and
// hands each line's bytes, decoded, to a receiver as they come. A line ends at CR LF, at a lone CR
// or at a lone LF, so that LF CR ends two lines; a zero byte ends the whole text.
class LineSplitter {
public:
    // expectedSize, the size the whole file is expected to have, tells the receiver how much room
    // a line that outgrows a piece may need, so that a huge line takes its room in few steps.
    explicit LineSplitter(SettingsReceiver& receiver, std::size_t expectedSize = 0)
        : decoder_(receiver), unfed_(expectedSize) {}

    // Takes the next piece of the file. Returns false once nothing that follows can change the
    // lines any more: the sixteenth line has ended, or a zero byte has ended the text.
    bool Feed(std::string_view piece);

    // Ends the last line, also where no line end follows it, and gives "" for each line that the
    // text does not have, so that the receiver has had sixteen.
    void Finish();

private:
    void EndLine();

    LineDecoder decoder_;
    std::size_t unfed_;
    std::size_t ended_ = 0;
    bool afterCr_ = false;
    bool complete_ = false;
};

// Keeps the lines that a load gives as the strings they are stored in.
class LinesCollector final : public SettingsReceiver {
public:
    void Append(std::string_view utf8, std::size_t room) override;
    std::string TakeBack() override;
    void EndLine() override;

    SettingsLines Lines() && { return std::move(lines_); }

private:
    SettingsLines lines_;
    std::size_t ended_ = 0;
    std::string current_;
};

// The table's texts in file order.
SettingsLines LinesOf(const MappingTable& table);

// Sets the table's texts from lines.
void FillTable(MappingTable& table, SettingsLines&& lines);

// The whole new content of the file: every line followed by CR LF. A line break (CR LF, a lone CR
// or a lone LF) or a zero character inside a line is written as one space, since it would end the
// line, or the whole text, early at the next load and shift or empty the entries after it.
std::string FileContent(const SettingsLines& lines);

} // namespace bitremap
