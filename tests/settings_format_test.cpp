// SPDX-License-Identifier: MIT
// The text of the settings file without any file: its lines as they arrive piece by piece, the
// decoding of a line as UTF-8 or Windows-1251, and the system's reason as a message quotes it.

#include "settings/encoding.h"
#include "settings/format.h"
#include "settings/messages.h"
#include "tests/support/settings_checks.h"

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <iconv.h>
#include <ios>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bitremap {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
// So that GoogleTest, which looks for it beside each case's type, shows a case by its name.
using bitremap::PrintTo;

// ---- The lines of the file ------------------------------------------------------------------

struct SplitCase {
    const char* name;
    std::string text;
    Texts lines;
    bool complete; // whether nothing after the text could change the lines
};

class LineSplitterTest : public testing::TestWithParam<SplitCase> {};

SettingsLines Split(std::string_view text, std::size_t pieceSize, bool& complete) {
    LinesCollector lines;
    LineSplitter splitter(lines);
    bool wantsMore = true;
    for (std::size_t at = 0; at < text.size() && wantsMore; at += pieceSize)
        wantsMore = splitter.Feed(text.substr(at, pieceSize));
    complete = !wantsMore;
    splitter.Finish();
    return std::move(lines).Lines();
}

SettingsLines Split(std::string_view text, std::size_t firstPiece, std::size_t pieceSize,
                    bool& complete) {
    LinesCollector lines;
    LineSplitter splitter(lines);
    complete = !splitter.Feed(text.substr(0, firstPiece));
    if (!complete)
        complete = !splitter.Feed(text.substr(firstPiece, pieceSize));
    splitter.Finish();
    return std::move(lines).Lines();
}

Texts AsTexts(const SettingsLines& lines) {
    return Texts(lines.begin(), lines.end());
}

// The file arrives in pieces of any size; where a piece ends must never change the lines.
TEST_P(LineSplitterTest, GivesTheSameLinesWhereverThePiecesEnd) {
    const SplitCase& c = GetParam();
    bool complete = false;
    EXPECT_EQ(AsTexts(Split(c.text, c.text.size() + 1, complete)), Padded(c.lines));
    EXPECT_EQ(complete, c.complete);
    EXPECT_EQ(AsTexts(Split(c.text, 1, complete)), Padded(c.lines)) << "byte by byte";
    EXPECT_EQ(complete, c.complete) << "byte by byte";
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
        EXPECT_EQ(AsTexts(Split(c.text, cut, c.text.size(), complete)), Padded(c.lines))
            << "cut at " << cut;
        EXPECT_EQ(complete, c.complete) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineSplitterTest,
    testing::Values(
        SplitCase{"Empty", "", {}, false}, SplitCase{"NoLineEnd", "a1", {"a1"}, false},
        SplitCase{"CrLf", "a\r\nb\r\n", {"a", "b"}, false},
        SplitCase{"LoneLf", "a\nb\n", {"a", "b"}, false},
        SplitCase{"LoneCr", "a\rb\r", {"a", "b"}, false},
        SplitCase{"LfCrEndsTwoLines", "a\n\rb", {"a", "", "b"}, false},
        SplitCase{"CrCrLfEndsTwoLines", "a\r\r\nb", {"a", "", "b"}, false},
        SplitCase{"EmptyLines", "\r\n\n\r\r\nx", {"", "", "", "", "x"}, false},
        SplitCase{"ZeroByteEndsTheText", "a\r\nb\0c\r\nd"s, {"a", "b"}, true},
        SplitCase{"ZeroByteAfterLineEnd", "a\r\n\0b"s, {"a"}, true},
        SplitCase{"SixteenthLineEndCompletes", CrLfLines(kDefaultTexts), kDefaultTexts, true},
        SplitCase{"LinesAfterTheSixteenthIgnored", CrLfLines(kDefaultTexts) + "8\r\n9\r\n",
                  kDefaultTexts, true},
        // Lines of every length up to more than two words of eight bytes.
        SplitCase{"EndsAtEveryPlaceInAWord",
                  "1\r\n22\n333\r4444\0"s + "55555" + Repeated("6", 17) + "\r\n" +
                      Repeated("7", 16) + "\n" + Repeated("8", 23) + "\r",
                  {"1", "22", "333", "4444"},
                  true},
        SplitCase{"LongLines",
                  Repeated("5", 7) + "\n" + Repeated("6", 8) + "\r" + Repeated("7", 9) + "\r\n" +
                      Repeated("8", 15) + "\n\r" + Repeated("9", 17) + "\0"s,
                  {Repeated("5", 7), Repeated("6", 8), Repeated("7", 9), Repeated("8", 15), "",
                   Repeated("9", 17)},
                  true},
        // A character is never cut, wherever a piece ends in it.
        SplitCase{"Utf8CharactersOfEveryLength",
                  "\xD0\xBF\xE2\x9C\x93\r\n\xF0\x9F\x98\x80\nA\xC2\xB0",
                  {"\xD0\xBF\xE2\x9C\x93", "\xF0\x9F\x98\x80", "A\xC2\xB0"},
                  false},
        // Byte for byte, as it was stored.
        SplitCase{"ByteOrderMark",
                  "\xEF\xBB\xBF"
                  "1\r\n",
                  {"\xEF\xBB\xBF"
                   "1"},
                  false},
        // UTF-8 "п" and then a byte that no UTF-8 has: Windows-1251's "Рїя".
        SplitCase{"Windows1251AfterUtf8",
                  "\xD0\xBF\xFF\r\n\xD0\xBF",
                  {"\xD0\xA0\xD1\x97\xD1\x8F", "\xD0\xBF"},
                  false},
        // A character cut by its line's end, or by a zero byte, is none: "вњ", "рџ".
        SplitCase{"CharacterCutByALineEnd",
                  "\xE2\x9C\r\n\xE2\x9C\x93",
                  {"\xD0\xB2\xD1\x9A", "\xE2\x9C\x93"},
                  false},
        SplitCase{"CharacterCutByAZeroByte", "\xF0\x9F\0\x98"s, {"\xD1\x80\xD1\x9F"}, true},
        SplitCase{"CharacterCutByTheEndOfTheFile",
                  "1\n\xF0\x9F\x98",
                  {"1", "\xD1\x80\xD1\x9F\xC2\x98"},
                  false},
        SplitCase{"SixteenthLineWithoutLineEnd", Repeated("x\n", 15) + "last",
                  [] {
                      Texts lines(15, "x");
                      lines.push_back("last");
                      return lines;
                  }(),
                  false}),
    kCaseName);

struct ReceiverCase {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> calls; // up to the first line's end, which every case reaches
};

class ReceiverTest : public testing::TestWithParam<ReceiverCase> {};

// The receiver gets whole characters, as soon as they have come, and a line that turns out to be
// no UTF-8 is taken back once and given again whole.
TEST_P(ReceiverTest, GetsWholeCharactersAndALineOfWindows1251Again) {
    const ReceiverCase& c = GetParam();
    RecordingReceiver receiver;
    LineSplitter splitter(receiver);
    for (const std::string& piece : c.pieces)
        splitter.Feed(piece);
    splitter.Finish();
    std::vector<std::string> calls = c.calls;
    calls.insert(calls.end(), 16 - std::count(calls.begin(), calls.end(), "end"), "end");
    EXPECT_EQ(receiver.calls, calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiverTest,
    testing::Values(
        ReceiverCase{"CutCharacterWaitsForItsEnd",
                     {"ab\xD0",
                      "\xBF"
                      "cd\r",
                      "\n"},
                     {"append ab", "append \xD0\xBF", "append cd", "end"}},
        ReceiverCase{"CharacterCutTwiceWaitsTwice",
                     {"\xF0", "\x9F", "\x98", "\x80\n"},
                     {"append \xF0\x9F\x98\x80", "end"}},
        // CR LF across the pieces' edge ends one line, not two.
        ReceiverCase{"CrLfAcrossAnEdge", {"a\r", "\nb\n"}, {"append a", "end", "append b", "end"}},
        ReceiverCase{"InvalidByteInTheFirstPieceGivesNothingAsUtf8",
                     {"x\xFF\n"},
                     {"take back", "append x\xD1\x8F", "end"}},
        ReceiverCase{"WhatWasGivenComesAgainFromWindows1251",
                     {"\xD0\xBF", "z\x80", "\xD0\xBF\n"},
                     {"append \xD0\xBF", "take back", "append \xD0\xA0\xD1\x97", "append z\xD0\x82",
                      "append \xD0\xA0\xD1\x97", "end"}},
        ReceiverCase{"ACutThatCannotEndSwitchesAtOnce",
                     {"a\xE2", "\x41\n"},
                     {"append a", "take back", "append a", "append \xD0\xB2\x41", "end"}},
        // The next line is UTF-8 again until it shows otherwise.
        ReceiverCase{"EachLineIsDecodedOnItsOwn",
                     {"\xFF\n\xC2\xB0\n"},
                     {"take back", "append \xD1\x8F", "end", "append \xC2\xB0", "end"}}),
    kCaseName);

struct RoomCase {
    const char* name;
    std::size_t expectedSize;
    std::vector<std::size_t> pieces; // of one line, in bytes
    std::vector<std::size_t> rooms;  // that the receiver is told to take at each
};

class RoomTest : public testing::TestWithParam<RoomCase> {};

TEST_P(RoomTest, ALongLineTakesTheRoomTheRestOfTheFileMayNeedWithinSixteenTimesItsSize) {
    const RoomCase& c = GetParam();
    RecordingReceiver receiver;
    LineSplitter splitter(receiver, c.expectedSize);
    for (const std::size_t piece : c.pieces)
        splitter.Feed(std::string(piece, 'a'));
    EXPECT_EQ(receiver.rooms, c.rooms);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoomTest,
    testing::Values(
        // Up to 64 KiB a line grows as a string does.
        RoomCase{"ShortLine", 1'000'000, {100, 65'436}, {100, 65'536}},
        RoomCase{"LongLineTakesTheRestOfTheFile", 1'000'000, {65'537}, {1'000'000}},
        RoomCase{
            "ThenAsMuchAsTheFileStillHolds", 1'000'000, {100'000, 100'000}, {1'000'000, 1'000'000}},
        RoomCase{"NoMoreThanSixteenTimesWhatHasCome",
                 100'000'000,
                 {100'000, 100'000},
                 {1'600'000, 3'200'000}},
        // A file that grows as it is read says nothing.
        RoomCase{"PastTheExpectedSize", 100'000, {100'000, 100'000}, {100'000, 200'000}}),
    kCaseName);

// ---- Encoding -------------------------------------------------------------------------------

struct DecodeCase {
    const char* name;
    std::string stored;
    std::string text;
};

class DecodeLineTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeLineTest, GivesTheLinesCharacters) {
    EXPECT_EQ(DecodeLine(GetParam().stored), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeLineTest,
    testing::Values(
        DecodeCase{"Ascii", " 12 x$-", " 12 x$-"}, DecodeCase{"Empty", "", ""},
        DecodeCase{"Utf8TwoBytes", "\xC3\xA9t\xC3\xA9", "été"},
        DecodeCase{"Utf8ThreeBytes", "\xE2\x82\xAC", "€"},
        DecodeCase{"Utf8FourBytes", "\xF0\x9F\x98\x80", "😀"},
        DecodeCase{"Utf8Cyrillic", "Привет", "Привет"},
        DecodeCase{"Windows1251Cyrillic", "\xCF\xF0\xE8\xE2\xE5\xF2 \xB8\xA8", "Привет ёЁ"},
        DecodeCase{"Windows1251Signs", "\x88\xB9\x96\x97\xAB\xBB", "€№–—«»"},
        DecodeCase{"Windows1251Ukrainian", "\xA5\xB4\xAA\xBA\xB2\xB3\xAF\xBF", "ҐґЄєІіЇї"},
        DecodeCase{"Windows1251UnassignedByteKept", "\x98", "\xC2\x98"},
        DecodeCase{"Windows1251NoBreakSpace",
                   "1\xA0"
                   "0",
                   "1\xC2\xA0"
                   "0"},
        DecodeCase{"OverlongFormIsNoUtf8", "\xC0\xAF", "АЇ"},
        DecodeCase{"SurrogateIsNoUtf8", "\xED\xA0\x80", "н\xC2\xA0Ђ"},
        DecodeCase{"BeyondU10FFFFIsNoUtf8", "\xF4\x90\x80\x80", "фђЂЂ"},
        DecodeCase{"CutSequenceIsNoUtf8", "7\xD0", "7Р"}),
    kCaseName);

// bytes from Windows-1251 to UTF-8 by glibc's iconv, a reference of its own.
std::string IconvFromWindows1251(std::string_view bytes) {
    const iconv_t converter = ::iconv_open("UTF-8", "CP1251");
    // iconv_open's failure is the descriptor (iconv_t)-1.
    if (converter == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr)
        throw std::runtime_error("iconv knows no CP1251");
    std::string in(bytes);
    std::string out(bytes.size() * 3, '\0');
    char* inAt = in.data();
    char* outAt = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t result = ::iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    ::iconv_close(converter);
    if (result == static_cast<std::size_t>(-1))
        throw std::runtime_error("iconv cannot convert the bytes");
    out.resize(out.size() - outLeft);
    return out;
}

// Byte 0x98, which Windows-1251 leaves unassigned, keeps the C1 control character of its number.
TEST(Windows1251Test, EveryByteOfTheUpperHalfDecodesAsIconvDecodesIt) {
    std::string upperHalf;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        if (byte == 0x98)
            continue;
        const std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(DecodeLine(one), IconvFromWindows1251(one)) << std::hex << byte;
        upperHalf += one;
    }
    EXPECT_EQ(DecodeLine(upperHalf), IconvFromWindows1251(upperHalf));
    EXPECT_EQ(DecodeLine("\x98"), "\xC2\x98");
}

// None of the cases holds byte 0x98, for which iconv knows no character.
struct Utf8Case {
    const char* name;
    std::string bytes;
    bool utf8; // whether the line stays as it is, else it is read as Windows-1251
};

class Utf8LineTest : public testing::TestWithParam<Utf8Case> {};

// Alone, between ASCII characters, in a line with a valid sequence before it, and at every place
// of a word of eight bytes after and before more ASCII characters than such a word holds.
TEST_P(Utf8LineTest, StaysUtf8OrIsReadAsWindows1251) {
    const Utf8Case& c = GetParam();
    std::vector<std::string> lines = {c.bytes, "1" + c.bytes + "2", "\xD0\xBF" + c.bytes};
    for (std::size_t before = 7; before <= 16; ++before)
        lines.push_back(std::string(before, '7') + c.bytes + std::string(8, '7'));
    for (const std::string& line : lines) {
        const std::string expected = c.utf8 ? line : IconvFromWindows1251(line);
        EXPECT_EQ(DecodeLine(line), expected) << testing::PrintToString(line);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8LineTest,
    testing::Values(
        Utf8Case{"CyrillicPe", "\xD0\xBF", true}, Utf8Case{"Degree", "\xC2\xB0", true},
        Utf8Case{"CheckMark", "\xE2\x9C\x93", true}, Utf8Case{"DevanagariA", "\xE0\xA4\x85", true},
        Utf8Case{"LastBeforeTheSurrogates", "\xED\x9F\xBF", true},
        Utf8Case{"ReplacementCharacter", "\xEF\xBF\xBD", true},
        Utf8Case{"U10FFFF", "\xF4\x8F\xBF\xBF", true},
        Utf8Case{"FirstOfTwoBytes", "\xC2\x80", true}, Utf8Case{"LastOfTwoBytes", "\xDF\xBF", true},
        Utf8Case{"FirstOfThreeBytes", "\xE0\xA0\x80", true},
        Utf8Case{"FirstAfterTheSurrogates", "\xEE\x80\x80", true},
        Utf8Case{"LastOfThreeBytes", "\xEF\xBF\xBF", true},
        Utf8Case{"FirstOfFourBytes", "\xF0\x90\x80\x80", true},
        Utf8Case{"LoneContinuation", "\x80", false},
        Utf8Case{"LeadWithoutContinuation", "\xC3\x41", false},
        Utf8Case{"OverlongTwoBytes", "\xC1\xBF", false},
        Utf8Case{"OverlongThreeBytes", "\xE0\x9F\xBF", false},
        Utf8Case{"OverlongFourBytes", "\xF0\x80\x80\x80", false},
        Utf8Case{"LastOverlongFourBytes", "\xF0\x8F\xBF\xBF", false},
        Utf8Case{"FirstSurrogate", "\xED\xA0\x80", false},
        Utf8Case{"LastSurrogate", "\xED\xBF\xBF", false},
        Utf8Case{"JustPastU10FFFF", "\xF4\x90\x80\x80", false},
        Utf8Case{"LeadF5", "\xF5\x80\x80\x80", false}, Utf8Case{"LeadFF", "\xFF", false},
        Utf8Case{"ThreeBytesCutAfterTwo", "\xE2\x9C", false},
        Utf8Case{"FourBytesCutAfterThree", "\xF0\x9F\x99", false},
        Utf8Case{"ThirdByteNoContinuation", "\xE2\x9C\x41", false},
        Utf8Case{"FourthByteNoContinuation", "\xF0\x9F\x99\x41", false},
        Utf8Case{"LoneDeleteAndFF", "\x7F\xFF", false}),
    kCaseName);

// ---- Messages -------------------------------------------------------------------------------

TEST(TrimmedReasonTest, DropsTrailingBlanksControlCharactersAndFullStops) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Permission denied", "Permission denied"},
        {"Access is denied.\r\n", "Access is denied"},
        {"Disk full. . \t", "Disk full"},
        {"No 1.5 here\x01", "No 1.5 here"},
        {"Disk full!", "Disk full!"},
        {"Disk full!.", "Disk full!"},
        {"Why?\x7F", "Why?\x7F"},
        {"Over\x21", "Over!"},
        {"Under \x20\x1F", "Under"},
        {"No\xC2\xA0", "No\xC2\xA0"},
        {". Leading kept", ". Leading kept"},
        {"...", ""},
        {"", ""},
    };
    for (const auto& [message, reason] : cases)
        EXPECT_EQ(TrimmedReason(message), reason) << message;
}

} // namespace
} // namespace bitremap
