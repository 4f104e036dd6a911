// SPDX-License-Identifier: MIT
#pragma once

// The character encoding of the settings file's lines. Lines are stored as UTF-8 and come back
// byte for byte; a line that is not valid UTF-8 was written in the Cyrillic Windows code page
// (Windows-1251) and is decoded from it, so that each of its bytes comes back as its own
// character.

#include "settings/settings.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace bitremap {

// Decodes lines that arrive in pieces and hands their UTF-8 on to a receiver as it goes: a line
// is taken for UTF-8 until a byte shows it is none, and then taken back from the receiver and
// given again from Windows-1251. A character cut by a piece's end waits for the next piece.
class LineDecoder {
public:
    explicit LineDecoder(SettingsReceiver& receiver) : receiver_(receiver) {}

    // The next bytes of the current line. mostToCome, these included, is the most that the rest
    // of the file could add to the line, a hint for the room it takes.
    void Append(std::string_view bytes, std::size_t mostToCome);
    void EndLine();

private:
    std::string_view CompleteCut(std::string_view bytes, std::size_t mostToCome);
    void GiveUtf8(std::string_view utf8, std::size_t mostToCome);
    void SwitchToWindows1251(std::string_view notGiven);
    void GiveWindows1251(std::string_view bytes);

    SettingsReceiver& receiver_;
    std::size_t given_ = 0; // bytes given for the current line
    std::string cut_;       // the start of a character that the piece's end cut
    bool windows1251_ = false;
};

// The UTF-8 text of one whole stored line.
std::string DecodeLine(std::string_view line);

} // namespace bitremap
