// SPDX-License-Identifier: MIT
#include "settings/encoding.h"
#include "settings/format.h"
#include "settings/messages.h"
#include "settings/settings.h"
#include "temporary_folder.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bitremap {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::string_view kDefaultFile = "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"
                                          "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n";

// Sixteen lines that no table of these tests saves.
constexpr std::string_view kOldFile = "old a1\r\nold b1\r\nold c1\r\nold d1\r\n"
                                      "old e1\r\nold f1\r\nold g1\r\nold h1\r\n"
                                      "old a2\r\nold b2\r\nold c2\r\nold d2\r\n"
                                      "old e2\r\nold f2\r\nold g2\r\nold h2\r\n";

// The sixteen texts in file order: a1 … h1, a2 … h2.
using Texts = std::vector<std::string>;

Texts TextsOf(const MappingTable& table) {
    Texts texts;
    for (const MappingRow& row : table.rows)
        texts.push_back(row.source);
    for (const MappingRow& row : table.rows)
        texts.push_back(row.destination);
    return texts;
}

MappingTable TableOf(const Texts& texts) {
    MappingTable table;
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        table.rows[row].source = texts.at(row);
        table.rows[row].destination = texts.at(table.rows.size() + row);
    }
    return table;
}

// texts followed by empty ones up to sixteen.
Texts Padded(Texts texts) {
    texts.resize(kSettingsLineCount);
    return texts;
}

const Texts kDefaultTexts = TextsOf(MappingTable{});

std::string Repeated(std::string_view text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

// Each text followed by CR LF.
std::string CrLfLines(const Texts& texts) {
    std::string result;
    for (const std::string& text : texts)
        result += text + "\r\n";
    return result;
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The names in folder, hidden ones included, sorted.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

fs::perms PermissionsOf(const fs::path& path) {
    return fs::status(path).permissions();
}

std::string SettingsPath(const fs::path& folder) {
    return (folder / "savc").string();
}

class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& path) : old_(fs::current_path()) {
        fs::current_path(path);
    }
    ~WorkingDirectory() {
        std::error_code error;
        fs::current_path(old_, error);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    fs::path old_;
};

std::string SaveError(const MappingTable& table, const fs::path& folder) {
    try {
        SaveSettings(table, folder);
    } catch (const SettingsError& error) {
        return error.what();
    }
    return "no error";
}

// ---- The lines of the file ------------------------------------------------------------------

struct SplitCase {
    const char* name;
    std::string text;
    Texts lines;
    bool complete; // whether nothing after the text could change the lines
};

void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << c.name;
}

class LineSplitterTest : public testing::TestWithParam<SplitCase> {};

SettingsLines Split(std::string_view text, std::size_t piece_size, bool& complete) {
    LineSplitter splitter;
    bool wants_more = true;
    for (std::size_t at = 0; at < text.size() && wants_more; at += piece_size)
        wants_more = splitter.Feed(text.substr(at, piece_size));
    complete = !wants_more;
    return std::move(splitter).Lines();
}

SettingsLines Split(std::string_view text, std::size_t first_piece, std::size_t piece_size,
                    bool& complete) {
    LineSplitter splitter;
    complete = !splitter.Feed(text.substr(0, first_piece));
    if (!complete)
        complete = !splitter.Feed(text.substr(first_piece, piece_size));
    return std::move(splitter).Lines();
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
    testing::Values(SplitCase{"Empty", "", {}, false}, SplitCase{"NoLineEnd", "a1", {"a1"}, false},
                    SplitCase{"CrLf", "a\r\nb\r\n", {"a", "b"}, false},
                    SplitCase{"LoneLf", "a\nb\n", {"a", "b"}, false},
                    SplitCase{"LoneCr", "a\rb\r", {"a", "b"}, false},
                    SplitCase{"LfCrEndsTwoLines", "a\n\rb", {"a", "", "b"}, false},
                    SplitCase{"CrCrLfEndsTwoLines", "a\r\r\nb", {"a", "", "b"}, false},
                    SplitCase{"EmptyLines", "\r\n\n\r\r\nx", {"", "", "", "", "x"}, false},
                    SplitCase{"ZeroByteEndsTheText", "a\r\nb\0c\r\nd"s, {"a", "b"}, true},
                    SplitCase{"ZeroByteAfterLineEnd", "a\r\n\0b"s, {"a"}, true},
                    SplitCase{"SixteenthLineEndCompletes", CrLfLines(kDefaultTexts), kDefaultTexts,
                              true},
                    SplitCase{"LinesAfterTheSixteenthIgnored",
                              CrLfLines(kDefaultTexts) + "8\r\n9\r\n", kDefaultTexts, true},
                    SplitCase{"SixteenthLineWithoutLineEnd", Repeated("x\n", 15) + "last",
                              [] {
                                  Texts lines(15, "x");
                                  lines.push_back("last");
                                  return lines;
                              }(),
                              false}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// ---- Encoding -------------------------------------------------------------------------------

struct DecodeCase {
    const char* name;
    std::string stored;
    std::string text;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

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
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// ---- Messages -------------------------------------------------------------------------------

TEST(TrimmedReasonTest, DropsTrailingBlanksControlCharactersAndFullStops) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Permission denied", "Permission denied"},
        {"Access is denied.\r\n", "Access is denied"},
        {"Disk full. . \t", "Disk full"},
        {"No 1.5 here\x01", "No 1.5 here"},
        {"...", ""},
        {"", ""},
    };
    for (const auto& [message, reason] : cases)
        EXPECT_EQ(TrimmedReason(message), reason) << message;
}

// ---- Loading and saving ---------------------------------------------------------------------

struct RoundTripCase {
    const char* name;
    std::optional<std::string> file; // no file at all when empty
    Texts texts;                     // the entries after loading
};

void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.name;
}

class LoadThenSaveTest : public testing::TestWithParam<RoundTripCase> {};

// As at a start and the close that follows: load into the defaults, then save.
TEST_P(LoadThenSaveTest, LoadsTheEntriesAndSavesThemAsCrLfLines) {
    const RoundTripCase& c = GetParam();
    const TemporaryFolder folder;
    if (c.file)
        WriteBytes(folder.path() / "savc", *c.file);

    MappingTable table;
    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table), Padded(c.texts));

    SaveSettings(table, folder.path());
    EXPECT_EQ(ReadBytes(folder.path() / "savc"), CrLfLines(Padded(c.texts)));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

const std::string kFortyDigits = "1234567890123456789012345678901234567890";

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadThenSaveTest,
    testing::Values(
        RoundTripCase{"NoFile", std::nullopt, kDefaultTexts},
        RoundTripCase{"DefaultFile", std::string(kDefaultFile), kDefaultTexts},
        RoundTripCase{"TenLines",
                      "7\r\n6\r\n5\r\n4\r\n3\r\n2\r\n1\r\n0\r\n1\r\n2\r\n",
                      {"7", "6", "5", "4", "3", "2", "1", "0", "1", "2"}},
        RoundTripCase{"EmptyFile", "", {}},
        RoundTripCase{"LfOnly", "0\n1\n2\n3\n4\n5\n6\n7\n0\n1\n2\n3\n4\n5\n6\n7\n", kDefaultTexts},
        RoundTripCase{"LoneCr", "0\r1\r2\r3\r4\r5\r6\r7\r0\r1\r2\r3\r4\r5\r6\r7\r", kDefaultTexts},
        RoundTripCase{"LfCrEndsTwoLines", "5\n\r6\r\n", {"5", "", "6"}},
        RoundTripCase{"TwentyLines", std::string(kDefaultFile) + "8\r\n9\r\n10\r\n11\r\n",
                      kDefaultTexts},
        RoundTripCase{"ZeroByteStartsTheThirdLine",
                      "0\r\n1\r\n\0"s + "2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n",
                      {"0", "1"}},
        RoundTripCase{"NoLineEndAfterTheLastLine", "3\r\n4", {"3", "4"}},
        RoundTripCase{"FortyDigits",
                      "0\r\n1\r\n2\r\n3\r\n" + kFortyDigits + "\r\n5\r\n",
                      {"0", "1", "2", "3", kFortyDigits, "5"}},
        RoundTripCase{"BlanksAndLetters",
                      " 3\r\n3 \r\n\r\nabc\r\n\t7\r\n- 5\r\n$1F\r\n",
                      {" 3", "3 ", "", "abc", "\t7", "- 5", "$1F"}},
        RoundTripCase{"Utf8Line", "Привет\r\n", {"Привет"}},
        RoundTripCase{"Windows1251LineAmongUtf8Lines",
                      "Привет\r\n\xCF\xF0\xE8\xE2\xE5\xF2\r\n",
                      {"Привет", "Привет"}}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(SaveSettingsTest, WritesTheDefaultTableAsFortyEightBytes) {
    const TemporaryFolder folder;
    SaveSettings(MappingTable{}, folder.path());
    const std::string saved = ReadBytes(folder.path() / "savc");
    EXPECT_EQ(saved.size(), 48u);
    EXPECT_EQ(saved, kDefaultFile);
}

TEST(SaveSettingsTest, ReplacesALongerFileWhole) {
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "savc", Repeated("9999999999\r\n", 40));
    SaveSettings(MappingTable{}, folder.path());
    EXPECT_EQ(ReadBytes(folder.path() / "savc"), kDefaultFile);
}

TEST(SaveSettingsTest, EveryTextComesBackWholeAtTheNextLoad) {
    const TemporaryFolder folder;
    Texts texts = kDefaultTexts;
    texts[0] = Repeated("0123456789", 300'000); // longer than any piece the file is read in
    texts[3] = "";
    texts[9] = " x ";
    texts[15] = "Ёж";
    SaveSettings(TableOf(texts), folder.path());

    MappingTable table;
    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table), texts);
}

// The load would end such a line early and shift or empty the entries after it.
TEST(SaveSettingsTest, RefusesATextThatALineCannotHoldAndKeepsTheFile) {
    const struct {
        std::size_t line;
        std::string text;
        std::string error;
    } cases[] = {
        {0, "1\n2", "Entry a1 holds a line break or a zero character, which cannot be saved"},
        {7, "\r", "Entry h1 holds a line break or a zero character, which cannot be saved"},
        {8, "5\r\n", "Entry a2 holds a line break or a zero character, which cannot be saved"},
        {15, "7\0"s, "Entry h2 holds a line break or a zero character, which cannot be saved"},
    };
    for (const auto& c : cases) {
        const TemporaryFolder folder;
        WriteBytes(folder.path() / "savc", kOldFile);
        Texts texts = kDefaultTexts;
        texts[c.line] = c.text;
        if (c.line + 1 < texts.size())
            texts.back() += "\n"; // a later bad line is not the one named
        EXPECT_EQ(SaveError(TableOf(texts), folder.path()), c.error) << c.line;
        EXPECT_EQ(ReadBytes(folder.path() / "savc"), kOldFile) << c.line;
        EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"}) << c.line;
    }
}

TEST(LoadSettingsTest, AFileLeftByAKilledSaveIsNotTheSettings) {
    const TemporaryFolder folder;
    WriteBytes(folder.path() / ".savc.Ab12Cd", kOldFile);
    MappingTable table;
    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table), kDefaultTexts);

    SaveSettings(table, folder.path());
    EXPECT_EQ(ReadBytes(folder.path() / "savc"), kDefaultFile);
    EXPECT_EQ(ReadBytes(folder.path() / ".savc.Ab12Cd"), kOldFile);
}

TEST(SettingsFolderTest, AFolderNamedSavcIsNoFileAndCannotBeSavedOver) {
    const TemporaryFolder folder;
    fs::create_directory(folder.path() / "savc");
    const Texts texts = Padded({"a", "b"});
    MappingTable table = TableOf(texts);

    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table), texts);
    EXPECT_EQ(SaveError(table, folder.path()), "File access denied");
    EXPECT_EQ(SaveError(table, folder.path()), "File access denied");
    EXPECT_TRUE(fs::is_directory(folder.path() / "savc"));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

TEST(SettingsFolderTest, TheWorkingDirectoryOfTheMomentHoldsTheFile) {
    const TemporaryFolder first;
    const TemporaryFolder second;
    WriteBytes(first.path() / "savc", CrLfLines(Padded({"from first"})));
    MappingTable table;
    {
        const WorkingDirectory in_first(first.path());
        LoadSettings(table);
    }
    EXPECT_EQ(TextsOf(table), Padded({"from first"}));
    {
        const WorkingDirectory in_second(second.path());
        MappingTable defaults;
        LoadSettings(defaults);
        EXPECT_EQ(TextsOf(defaults), kDefaultTexts);
        SaveSettings(table);
    }
    EXPECT_EQ(ReadBytes(second.path() / "savc"), CrLfLines(Padded({"from first"})));
    EXPECT_EQ(ReadBytes(first.path() / "savc"), CrLfLines(Padded({"from first"})));
}

TEST(SettingsFolderTest, MessagesNameTheFileInTheWorkingDirectory) {
    const TemporaryFolder folder;
    fs::create_symlink("savc", folder.path() / "savc"); // a link to itself cannot be opened
    const WorkingDirectory in_folder(folder.path());
    MappingTable table;
    try {
        LoadSettings(table);
        ADD_FAILURE() << "the load succeeded";
    } catch (const SettingsError& error) {
        EXPECT_EQ(error.what(), "Cannot open file \"" + SettingsPath(folder.path()) +
                                    "\". Too many levels of symbolic links");
    }
    try {
        SaveSettings(table);
        ADD_FAILURE() << "the save succeeded";
    } catch (const SettingsError& error) {
        EXPECT_EQ(error.what(), "Cannot create file \"" + SettingsPath(folder.path()) +
                                    "\". Too many levels of symbolic links");
    }
    EXPECT_EQ(TextsOf(table), kDefaultTexts);
}

TEST(SaveSettingsTest, AMissingFolderIsAnInvalidFilename) {
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "file", "");
    EXPECT_EQ(SaveError(MappingTable{}, folder.path() / "missing"), "Invalid filename");
    EXPECT_EQ(SaveError(MappingTable{}, folder.path() / "file"), "Invalid filename");
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"file"});

    MappingTable table = TableOf(Padded({"kept"}));
    LoadSettings(table, folder.path() / "missing");
    EXPECT_EQ(TextsOf(table), Padded({"kept"}));
}

// ---- Permission bits and links --------------------------------------------------------------

TEST(SaveSettingsTest, KeepsTheFilesPermissionBits) {
    for (const auto mode : {fs::perms(0640), fs::perms(0604), fs::perms(0600)}) {
        const TemporaryFolder folder;
        WriteBytes(folder.path() / "savc", kOldFile);
        fs::permissions(folder.path() / "savc", mode);
        SaveSettings(MappingTable{}, folder.path());
        EXPECT_EQ(PermissionsOf(folder.path() / "savc"), mode);
        EXPECT_EQ(ReadBytes(folder.path() / "savc"), kDefaultFile);
    }
}

TEST(SaveSettingsTest, ANewFileHasThePermissionBitsTheUmaskLeaves) {
    const TemporaryFolder folder;
    const mode_t old_mask = ::umask(027);
    SaveSettings(MappingTable{}, folder.path());
    ::umask(old_mask);
    EXPECT_EQ(PermissionsOf(folder.path() / "savc"), fs::perms(0640));
}

TEST(SymbolicLinkTest, LoadReadsAndSaveReplacesTheFileTheLinkLeadsTo) {
    const TemporaryFolder folder;
    fs::create_directory(folder.path() / "data");
    WriteBytes(folder.path() / "data" / "table", kOldFile);
    fs::permissions(folder.path() / "data" / "table", fs::perms(0640));
    fs::create_symlink("data/table", folder.path() / "savc");

    MappingTable table;
    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table)[15], "old h2");
    SaveSettings(MappingTable{}, folder.path());

    EXPECT_TRUE(fs::is_symlink(folder.path() / "savc"));
    EXPECT_EQ(fs::read_symlink(folder.path() / "savc"), "data/table");
    EXPECT_EQ(ReadBytes(folder.path() / "data" / "table"), kDefaultFile);
    EXPECT_EQ(PermissionsOf(folder.path() / "data" / "table"), fs::perms(0640));
    EXPECT_EQ(NamesIn(folder.path()), (std::vector<std::string>{"data", "savc"}));
    EXPECT_EQ(NamesIn(folder.path() / "data"), std::vector<std::string>{"table"});
}

TEST(SymbolicLinkTest, SaveCreatesTheMissingFileALinkLeadsTo) {
    const TemporaryFolder folder;
    const TemporaryFolder elsewhere;
    fs::create_symlink(fs::path("link"), folder.path() / "savc");
    fs::create_symlink(elsewhere.path() / "table", folder.path() / "link");

    MappingTable table = TableOf(Padded({"kept"}));
    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table), Padded({"kept"}));
    SaveSettings(table, folder.path());

    EXPECT_EQ(fs::read_symlink(folder.path() / "savc"), "link");
    EXPECT_EQ(fs::read_symlink(folder.path() / "link"), elsewhere.path() / "table");
    EXPECT_EQ(ReadBytes(elsewhere.path() / "table"), CrLfLines(Padded({"kept"})));
    EXPECT_EQ(NamesIn(elsewhere.path()), std::vector<std::string>{"table"});
}

// ---- Reading no more than the lines need ----------------------------------------------------

// Fills a named pipe without end: prefix, then filler over and over until the reader is gone.
class EndlessPipe {
public:
    EndlessPipe(fs::path path, std::string prefix, std::string filler) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0)
            throw std::runtime_error("cannot create a named pipe");
        // The writer learns from a failed write, not from a signal, that the reader is gone.
        old_handler_ = std::signal(SIGPIPE, SIG_IGN);
        writer_ = std::thread([this, prefix = std::move(prefix), filler = std::move(filler)] {
            const int descriptor = ::open(path_.c_str(), O_WRONLY);
            bool open = ::write(descriptor, prefix.data(), prefix.size()) >= 0;
            while (open)
                open = ::write(descriptor, filler.data(), filler.size()) >= 0;
            ::close(descriptor);
        });
    }
    ~EndlessPipe() {
        // Should the load never have opened the pipe, a reader of a moment sets the writer free.
        ::close(::open(path_.c_str(), O_RDONLY | O_NONBLOCK));
        writer_.join();
        std::signal(SIGPIPE, old_handler_);
    }
    EndlessPipe(const EndlessPipe&) = delete;
    EndlessPipe& operator=(const EndlessPipe&) = delete;

private:
    fs::path path_;
    void (*old_handler_)(int) = nullptr;
    std::thread writer_;
};

TEST(LoadSettingsTest, StopsReadingAtTheSixteenthLineEnd) {
    const TemporaryFolder folder;
    const EndlessPipe pipe(folder.path() / "savc", "", "5\r\n");
    MappingTable table;
    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table), Texts(16, "5"));
}

TEST(LoadSettingsTest, StopsReadingAtAZeroByte) {
    const TemporaryFolder folder;
    const EndlessPipe pipe(folder.path() / "savc", "0\r\n1\0"s, Repeated("x", 4096));
    MappingTable table;
    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table), Padded({"0", "1"}));
}

// ---- Failures in a process of their own -----------------------------------------------------

struct ProbeResult {
    int exit_code;
    std::string output;
};

// Runs the probe, after prefix (e.g. a change of user), with args.
ProbeResult RunProbe(std::string_view prefix, const std::vector<std::string>& args) {
    std::string command(prefix);
    command += "'" BITREMAP_SETTINGS_PROBE "'";
    for (const std::string& arg : args)
        command += " '" + arg + "'";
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

TEST(FullDiskTest, AFailedWriteLeavesTheOldFileByteForByte) {
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "savc", kOldFile);
    fs::permissions(folder.path() / "savc", fs::perms(0640));

    const ProbeResult result =
        RunProbe("", {"save", folder.path().string(), "file-size-limit", "20"});

    EXPECT_EQ(result.output, "Stream write error");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(ReadBytes(folder.path() / "savc"), kOldFile);
    EXPECT_EQ(PermissionsOf(folder.path() / "savc"), fs::perms(0640));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

TEST(FullDiskTest, AFailedWriteLeavesNoFileWhereThereWasNone) {
    const TemporaryFolder folder;
    const ProbeResult result =
        RunProbe("", {"save", folder.path().string(), "file-size-limit", "20"});
    EXPECT_EQ(result.output, "Stream write error");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{});
}

// The sanitizers' checks open a pipe of their own, and fail for want of it when no file can be
// opened.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

TEST(TooManyOpenFilesTest, BothLoadAndSaveSayWhy) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers cannot check a process that may open no file";
    const TemporaryFolder folder;
    const std::string path = folder.path().string();
    ProbeResult result = RunProbe("", {"save", path, "open-file-limit", "3"});
    EXPECT_EQ(result.output, "Too many open files");
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{});

    WriteBytes(folder.path() / "savc", kOldFile);
    result = RunProbe("", {"load", path, "open-file-limit", "3"});
    EXPECT_EQ(result.output,
              "Cannot open file \"" + SettingsPath(folder.path()) + "\". Too many open files");
    result = RunProbe("", {"save", path, "open-file-limit", "3"});
    EXPECT_EQ(result.output,
              "Cannot create file \"" + SettingsPath(folder.path()) + "\". Too many open files");
    EXPECT_EQ(ReadBytes(folder.path() / "savc"), kOldFile);
}

// ---- Permissions, for a user that permission bits bind ----------------------------------------

// The command prefix that runs the probe as a user whom permission bits bind, which root is not;
// nothing when no such user can be had.
std::optional<std::string> OrdinaryUserPrefix() {
    if (::geteuid() != 0)
        return "";
    const std::string prefix = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    if (std::system((prefix + "true >/dev/null 2>&1").c_str()) != 0)
        return std::nullopt;
    return prefix;
}

// Gives path to the user of OrdinaryUserPrefix, as a file of the user's own would be.
void GiveToOrdinaryUser(const fs::path& path) {
    if (::geteuid() != 0)
        return;
    const passwd* user = ::getpwnam("nobody");
    const group* group = ::getgrnam("nogroup");
    if (user == nullptr || group == nullptr || ::chown(path.c_str(), user->pw_uid, group->gr_gid))
        throw std::runtime_error("cannot give " + path.string() + " to nobody");
}

struct PermissionCase {
    const char* name;
    const char* action;                 // "load" or "save"
    fs::perms folder_mode;              //
    std::optional<fs::perms> file_mode; // no file when empty
    std::string error;                  // PATH stands for the file's full path
};

void PrintTo(const PermissionCase& c, std::ostream* out) {
    *out << c.name;
}

class PermissionTest : public testing::TestWithParam<PermissionCase> {};

TEST_P(PermissionTest, FailsAndLeavesTheFileAsItWas) {
    const PermissionCase& c = GetParam();
    const std::optional<std::string> prefix = OrdinaryUserPrefix();
    if (!prefix)
        GTEST_SKIP() << "runs as root and cannot become nobody with setpriv, so permission bits "
                        "cannot be tested here";
    const TemporaryFolder folder;
    const fs::path file = folder.path() / "savc";
    if (c.file_mode) {
        WriteBytes(file, kOldFile);
        GiveToOrdinaryUser(file);
        fs::permissions(file, *c.file_mode);
    }
    GiveToOrdinaryUser(folder.path());
    fs::permissions(folder.path(), c.folder_mode);

    const ProbeResult result = RunProbe(*prefix, {c.action, folder.path().string()});

    std::string error = c.error;
    if (const std::size_t at = error.find("PATH"); at != std::string::npos)
        error.replace(at, 4, file.string());
    EXPECT_EQ(result.output, error);
    EXPECT_EQ(result.exit_code, 1);
    fs::permissions(folder.path(), fs::perms(0755));
    if (c.file_mode) {
        EXPECT_EQ(PermissionsOf(file), *c.file_mode);
        // Lets a test run by an ordinary user read back an unreadable file of its own.
        fs::permissions(file, fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(ReadBytes(file), kOldFile);
        EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
    } else {
        EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PermissionTest,
    testing::Values(PermissionCase{"UnreadableFile", "load", fs::perms(0755), fs::perms(0200),
                                   "Cannot open file \"PATH\". Permission denied"},
                    PermissionCase{"ReadOnlyFile", "save", fs::perms(0755), fs::perms(0444),
                                   "Cannot create file \"PATH\". Permission denied"},
                    PermissionCase{"ReadOnlyFolderWithoutFile", "save", fs::perms(0555),
                                   std::nullopt, "File access denied"},
                    PermissionCase{"ReadOnlyFolderWithWritableFile", "save", fs::perms(0555),
                                   fs::perms(0644),
                                   "Cannot create file \"PATH\". Permission denied"}),
    [](const testing::TestParamInfo<PermissionCase>& info) {
        return std::string(info.param.name);
    });

} // namespace
} // namespace bitremap
