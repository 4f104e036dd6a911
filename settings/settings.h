// SPDX-License-Identifier: MIT
#pragma once

// The table's sixteen entry texts kept between runs in the file "savc": sources of rows a to h,
// then their destinations, one line each, every line ended by CR LF.

#include "conversion/conversion.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace bitremap {

// Thrown when the settings file cannot be read or written; the message is the text shown to the
// user.
class SettingsError : public Error {
public:
    using Error::Error;
};

// Takes the sixteen lines of a settings file as a load reads them, each in pieces of UTF-8, so
// that a huge line is never held whole in a form that the receiver does not keep. The lines come
// in file order, each ended by EndLine, every one of the sixteen, "" where the file has none.
class SettingsReceiver {
public:
    SettingsReceiver() = default;
    virtual ~SettingsReceiver() = default;
    SettingsReceiver(const SettingsReceiver&) = delete;
    SettingsReceiver& operator=(const SettingsReceiver&) = delete;

    // The next bytes of the current line, never cut inside a character. Where the line needs more
    // room than it has, room is what to take: enough for these, and for as much of the rest of
    // the file as the line may still take, within reason.
    virtual void Append(std::string_view utf8, std::size_t room) = 0;
    // The current line is no UTF-8 after all: returns the bytes appended to it so far, exactly,
    // and forgets them. The whole line then comes again, read as Windows-1251.
    virtual std::string TakeBack() = 0;
    virtual void EndLine() = 0;

protected:
    // The capacity to reserve before adding bytes to a line that holds held in capacity, or 0
    // where they fit: room, or twice the capacity where the file's size said nothing (a file
    // that grows as it is read), so that a long line is not moved at every piece.
    static std::size_t GrownCapacity(std::size_t held, std::size_t adding, std::size_t capacity,
                                     std::size_t room) {
        return held + adding > capacity ? std::max(room, 2 * capacity) : 0;
    }
    // Whether a line that has ended gives back the room it took: it ended long before the file did.
    static bool KeepsTooMuchRoom(std::size_t size, std::size_t capacity) {
        return capacity / 2 > size;
    }
};

// Fills the table from "savc" in the current working directory, or in folder, when that file
// exists; otherwise leaves it as it is. Throws SettingsError when the file cannot be opened.
void LoadSettings(MappingTable& table);
void LoadSettings(MappingTable& table, const std::filesystem::path& folder);

// Hands the lines of "savc" in the current working directory, or in folder, to receiver and
// returns true when that file exists; otherwise gives nothing and returns false. Throws
// SettingsError as the loads above do, when the receiver may have had part of the lines, which
// are then to be dropped.
bool LoadSettings(SettingsReceiver& receiver);
bool LoadSettings(SettingsReceiver& receiver, const std::filesystem::path& folder);

// Fills the table from the settings file at path, whatever its name. Throws SettingsError when
// it cannot be opened, and also when it does not exist, since it was asked for by name.
void LoadSettingsFile(MappingTable& table, const std::filesystem::path& path);

// Writes the table to "savc" in the current working directory, or in folder. A failed save
// leaves the file as it was. Throws SettingsError when it cannot be written.
void SaveSettings(const MappingTable& table);
void SaveSettings(const MappingTable& table, const std::filesystem::path& folder);

} // namespace bitremap
