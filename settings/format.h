// SPDX-License-Identifier: MIT
#pragma once

// The layout of the settings file: sixteen lines, the sources of rows a to h and then their
// destinations, each line ended by CR LF.

#include "conversion/conversion.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace bitremap {

inline constexpr std::size_t kSettingsLineCount = 16;

// The lines of the file in file order, as they are stored.
using SettingsLines = std::array<std::string, kSettingsLineCount>;

// Splits the file's text into its first sixteen lines as the file arrives piece by piece. A line
// ends at CR LF, at a lone CR or at a lone LF, so that LF CR ends two lines; a zero byte ends the
// whole text.
class LineSplitter {
public:
    // expectedSize, the size the whole file is expected to have, lets a line that outgrows a
    // piece take its room in few steps, so that a huge line is not copied again and again as it
    // grows; each step takes at most sixteen times what the line holds, so that memory grows with
    // what is read, whatever the file claims.
    explicit LineSplitter(std::size_t expectedSize = 0) : unfed_(expectedSize) {}

    // Takes the next piece of the file. Returns false once nothing that follows can change the
    // lines any more: the sixteenth line has ended, or a zero byte has ended the text.
    bool Feed(std::string_view piece);

    // The lines so far, the last one also when no line end follows it; "" where the text has no
    // line.
    SettingsLines Lines() &&;

private:
    void Append(std::string_view part, std::size_t mostToCome);
    void EndLine();

    std::size_t unfed_;
    SettingsLines lines_;
    std::size_t ended_ = 0;
    std::string current_;
    bool afterCr_ = false;
    bool complete_ = false;
};

// The table's texts in file order.
SettingsLines LinesOf(const MappingTable& table);

// Sets the table's texts from lines, decoding each as DecodeLine does.
void FillTable(MappingTable& table, SettingsLines&& lines);

// The whole new content of the file: every line followed by CR LF. A line break (CR LF, a lone CR
// or a lone LF) or a zero character inside a line is written as one space, since it would end the
// line, or the whole text, early at the next load and shift or empty the entries after it.
std::string FileContent(const SettingsLines& lines);

} // namespace bitremap
