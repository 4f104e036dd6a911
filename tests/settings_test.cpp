// SPDX-License-Identifier: MIT
#include "settings/encoding.h"
#include "settings/format.h"
#include "settings/messages.h"
#include "settings/settings.h"
#include "settings/system_calls.h"
#include "tests/support/files.h"
#include "tests/support/other_user.h"
#include "tests/support/settings_files.h"
#include "tests/support/table_printer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <map>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bitremap {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kCannotCreateEio = "Cannot create file \"PATH\". Input/output error";

// The sixteen texts in file order: a1 … h1, a2 … h2.
using Texts = std::vector<std::string>;

Texts TextsOf(const MappingTable& table) {
    Texts texts;
    for (std::size_t line = 0; line < kSettingsLineCount; ++line)
        texts.push_back(table.entry(line));
    return texts;
}

MappingTable TableOf(const Texts& texts) {
    MappingTable table;
    for (std::size_t line = 0; line < kSettingsLineCount; ++line)
        table.entry(line) = texts.at(line);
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

// An old "savc" longer than any new one, which a rewrite where it is must cut.
const std::string kLongOldFile =
    std::string(kOldFile) + Repeated("longer than the new file\r\n", 10);

// Writes kLongOldFile as "savc" in folder, with permission bits 0640, and returns its path.
fs::path WriteLongOldFile(const fs::path& folder) {
    const fs::path file = folder / "savc";
    WriteBytes(file, kLongOldFile);
    fs::permissions(file, fs::perms(0640));
    return file;
}

// Each text followed by CR LF.
std::string CrLfLines(const Texts& texts) {
    std::string result;
    for (const std::string& text : texts)
        result += text + "\r\n";
    return result;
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

// A case of a table of cases is shown and named by its name.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

constexpr auto CaseName = [](const auto& info) { return std::string(info.param.name); };

// text with PATH replaced by the path of "savc" in folder and FOLDER by the folder's own.
std::string WithPaths(std::string text, const fs::path& folder) {
    if (const std::size_t at = text.find("PATH"); at != std::string::npos)
        text.replace(at, 4, SettingsPath(folder));
    if (const std::size_t at = text.find("FOLDER"); at != std::string::npos)
        text.replace(at, 6, folder.string() + "/");
    return text;
}

// A load into table, and a save of a copy of table, from and to folder, for EXPECT_THAT.
auto Loading(MappingTable& table, const fs::path& folder) {
    return [&table, folder] { LoadSettings(table, folder); };
}
auto Saving(const MappingTable& table, const fs::path& folder) {
    return [table, folder] { SaveSettings(table, folder); };
}

// Matches a call that throws SettingsError with exactly this text.
auto FailsWith(const std::string& text) {
    return testing::ThrowsMessage<SettingsError>(testing::StrEq(text));
}

// Saves the default table in folder: the save must succeed where outcome is empty and fail with
// exactly that text otherwise.
void ExpectDefaultSaveEndsIn(const std::string& outcome, const fs::path& folder) {
    if (outcome.empty())
        EXPECT_NO_THROW(SaveSettings(MappingTable{}, folder));
    else
        EXPECT_THAT(Saving(MappingTable{}, folder), FailsWith(outcome));
}

// The system's own calls, of which chosen ones fail as the system would.
enum class Call {
    open_unnamed, // openat with O_TMPFILE
    create,       // openat with O_CREAT
    open_folder,  // openat with O_PATH, of a folder to look at the names in it
    open,         // any other openat
    read,
    write,
    fsync,
    close,
    fstat,
    lstat,            // fstatat of the name "savc", which never follows a link here
    lstat_on_the_way, // fstatat of any other name: a folder on the way, a link's
    look_at_proc,     // fstatat of /proc/self/fd, through which an unnamed file gets its name
    read_link,
    list_attributes,
    fchmod,
    fchown,
    link,
    rename,
    unlink,
    working_directory,
    random,
};

class InjectedFailures : public file_system::SystemCalls {
public:
    static constexpr int kEveryTime = -1;

    // The next times calls of call fail with the error number error, once after calls have
    // succeeded.
    void Fail(Call call, int error, int times = 1, int after = 0) {
        failures_[call] = {error, times, after};
    }
    // Writes past the first bytes fail for want of space, as on a full disk.
    void LimitWrites(std::size_t bytes) { write_budget_ = bytes; }
    // Plays the user user, as far as this process's rights are concerned.
    void PretendUser(uid_t user) { user_ = user; }
    std::size_t reads() const { return reads_; }

    int Openat(int folder, const char* path, int flags, mode_t mode) override {
        const Call call = (flags & O_TMPFILE) == O_TMPFILE ? Call::open_unnamed
                          : (flags & O_CREAT) != 0         ? Call::create
                          : (flags & O_PATH) != 0          ? Call::open_folder
                                                           : Call::open;
        return Fails(call) ? -1 : SystemCalls::Openat(folder, path, flags, mode);
    }
    // Past a thousand reads of a small file the load must be going round in circles.
    ssize_t Read(int descriptor, void* buffer, size_t size) override {
        if (++reads_ > 1000)
            Fail(Call::read, EIO);
        return Fails(Call::read) ? -1 : SystemCalls::Read(descriptor, buffer, size);
    }
    ssize_t Pwrite(int descriptor, const void* bytes, size_t size, off_t offset) override {
        return Allowed(size) ? SystemCalls::Pwrite(descriptor, bytes, size, offset) : -1;
    }
    int Fsync(int descriptor) override {
        struct stat info {};
        if (SystemCalls::Fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode))
            ++folder_syncs_;
        return Fails(Call::fsync) ? -1 : SystemCalls::Fsync(descriptor);
    }
    // As Linux does, the descriptor is closed even when close reports an error.
    int Close(int descriptor) override {
        const int result = SystemCalls::Close(descriptor);
        return Fails(Call::close) ? -1 : result;
    }
    int Fstat(int descriptor, struct stat* info) override {
        return Fails(Call::fstat) ? -1 : SystemCalls::Fstat(descriptor, info);
    }
    int Fstatat(int folder, const char* path, struct stat* info, int flags) override {
        const std::string_view name = path;
        const Call call = name == "/proc/self/fd" ? Call::look_at_proc
                          : name == "savc"        ? Call::lstat
                                                  : Call::lstat_on_the_way;
        return Fails(call) ? -1 : SystemCalls::Fstatat(folder, path, info, flags);
    }
    ssize_t Readlinkat(int folder, const char* path, char* buffer, size_t size) override {
        return Fails(Call::read_link) ? -1 : SystemCalls::Readlinkat(folder, path, buffer, size);
    }
    ssize_t Flistxattr(int descriptor, char* names, size_t size) override {
        return Fails(Call::list_attributes) ? -1 : SystemCalls::Flistxattr(descriptor, names, size);
    }
    int Fchmod(int descriptor, mode_t mode) override {
        return Fails(Call::fchmod) ? -1 : SystemCalls::Fchmod(descriptor, mode);
    }
    int Fchown(int descriptor, uid_t owner, gid_t group) override {
        return Fails(Call::fchown) ? -1 : SystemCalls::Fchown(descriptor, owner, group);
    }
    int Linkat(int old_folder, const char* old_path, int new_folder, const char* new_path,
               int flags) override {
        return Fails(Call::link)
                   ? -1
                   : SystemCalls::Linkat(old_folder, old_path, new_folder, new_path, flags);
    }
    int Renameat2(int old_folder, const char* old_path, int new_folder, const char* new_path,
                  unsigned flags) override {
        return Fails(Call::rename)
                   ? -1
                   : SystemCalls::Renameat2(old_folder, old_path, new_folder, new_path, flags);
    }
    int Unlinkat(int folder, const char* path, int flags) override {
        return Fails(Call::unlink) ? -1 : SystemCalls::Unlinkat(folder, path, flags);
    }
    char* Getcwd(char* buffer, size_t size) override {
        return Fails(Call::working_directory) ? nullptr : SystemCalls::Getcwd(buffer, size);
    }
    ssize_t Getrandom(void* buffer, size_t size, unsigned flags) override {
        return Fails(Call::random) ? -1 : SystemCalls::Getrandom(buffer, size, flags);
    }
    uid_t Geteuid() override { return user_ ? *user_ : SystemCalls::Geteuid(); }
    // How often a folder was brought to the disk, as after a new name in it.
    int folder_syncs() const { return folder_syncs_; }

private:
    struct Failure {
        int error = 0;
        int times = 0;
        int after = 0;
    };

    // Whether a write of size bytes may go ahead; it may be cut to what the budget leaves.
    bool Allowed(size_t& size) {
        if (Fails(Call::write))
            return false;
        if (write_budget_) {
            if (*write_budget_ == 0) {
                errno = ENOSPC;
                return false;
            }
            size = std::min(size, *write_budget_);
            *write_budget_ -= size;
        }
        return true;
    }

    bool Fails(Call call) {
        Failure& failure = failures_[call];
        if (failure.times == 0)
            return false;
        if (failure.after > 0) {
            --failure.after;
            return false;
        }
        if (failure.times != kEveryTime)
            --failure.times;
        errno = failure.error;
        return true;
    }

    std::map<Call, Failure> failures_;
    std::optional<std::size_t> write_budget_;
    std::optional<uid_t> user_;
    std::size_t reads_ = 0;
    int folder_syncs_ = 0;
    file_system::SystemCallsReplacement replacement_{*this};
};

// The descriptors this process has open.
std::size_t OpenDescriptorCount() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// ---- The lines of the file ------------------------------------------------------------------

struct SplitCase {
    const char* name;
    std::string text;
    Texts lines;
    bool complete; // whether nothing after the text could change the lines
};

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
                    // Lines of every length up to more than two words of eight bytes.
                    SplitCase{"EndsAtEveryPlaceInAWord",
                              "1\r\n22\n333\r4444\0"s + "55555" + Repeated("6", 17) + "\r\n" +
                                  Repeated("7", 16) + "\n" + Repeated("8", 23) + "\r",
                              {"1", "22", "333", "4444"},
                              true},
                    SplitCase{"LongLines",
                              Repeated("5", 7) + "\n" + Repeated("6", 8) + "\r" + Repeated("7", 9) +
                                  "\r\n" + Repeated("8", 15) + "\n\r" + Repeated("9", 17) + "\0"s,
                              {Repeated("5", 7), Repeated("6", 8), Repeated("7", 9),
                               Repeated("8", 15), "", Repeated("9", 17)},
                              true},
                    SplitCase{"SixteenthLineWithoutLineEnd", Repeated("x\n", 15) + "last",
                              [] {
                                  Texts lines(15, "x");
                                  lines.push_back("last");
                                  return lines;
                              }(),
                              false}),
    CaseName);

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
    CaseName);

// bytes from Windows-1251 to UTF-8 by glibc's iconv, a reference of its own.
std::string IconvFromWindows1251(std::string_view bytes) {
    const iconv_t converter = ::iconv_open("UTF-8", "CP1251");
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv knows no CP1251");
    std::string in(bytes);
    std::string out(bytes.size() * 3, '\0');
    char* in_at = in.data();
    char* out_at = out.data();
    std::size_t in_left = in.size();
    std::size_t out_left = out.size();
    const std::size_t result = ::iconv(converter, &in_at, &in_left, &out_at, &out_left);
    ::iconv_close(converter);
    if (result == static_cast<std::size_t>(-1))
        throw std::runtime_error("iconv cannot convert the bytes");
    out.resize(out.size() - out_left);
    return out;
}

// Byte 0x98, which Windows-1251 leaves unassigned, keeps the C1 control character of its number.
TEST(Windows1251Test, EveryByteOfTheUpperHalfDecodesAsIconvDecodesIt) {
    std::string upper_half;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        if (byte == 0x98)
            continue;
        const std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(DecodeLine(one), IconvFromWindows1251(one)) << std::hex << byte;
        upper_half += one;
    }
    EXPECT_EQ(DecodeLine(upper_half), IconvFromWindows1251(upper_half));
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
    CaseName);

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

// ---- Loading and saving ---------------------------------------------------------------------

struct RoundTripCase {
    const char* name;
    std::optional<std::string> file; // no file at all when empty
    Texts texts;                     // the entries after loading
};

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
    CaseName);

TEST(SaveSettingsTest, WritesTheDefaultTableAsFortyEightBytes) {
    const TemporaryFolder folder;
    SaveSettings(MappingTable{}, folder.path());
    const std::string saved = ReadBytes(folder.path() / "savc");
    EXPECT_EQ(saved.size(), 48u);
    EXPECT_EQ(saved, kDefaultFile);
}

// The order of the lines, stated through the rows themselves: TextsOf and TableOf go through the
// table's own order of its entries, which this test checks.
TEST(SaveSettingsTest, WritesTheSourcesOfRowsAToHAndThenTheirDestinationsAndLoadsThemBack) {
    const TemporaryFolder folder;
    const MappingTable table{{{{"0", "10"},
                               {"1", "11"},
                               {"2", "12"},
                               {"3", "13"},
                               {"4", "14"},
                               {"5", "15"},
                               {"6", "16"},
                               {"7", "17"}}}};
    SaveSettings(table, folder.path());
    EXPECT_EQ(ReadBytes(folder.path() / "savc"),
              "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"
              "10\r\n11\r\n12\r\n13\r\n14\r\n15\r\n16\r\n17\r\n");
    MappingTable loaded;
    LoadSettings(loaded, folder.path());
    EXPECT_EQ(loaded, table);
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

struct OneLineCase {
    const char* name;
    std::string text;  // an entry's text
    std::string saved; // its line in the file, without the CR LF that ends it
};

class OneLineTest : public testing::TestWithParam<OneLineCase> {};

// The load would end such a line early and shift or empty the entries after it; a save never
// refuses an entry for its text, which would keep the window from closing.
TEST_P(OneLineTest, ALineBreakOrZeroInAnEntryIsSavedAsASpace) {
    const OneLineCase& c = GetParam();
    for (const std::size_t line :
         {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{15}}) {
        const TemporaryFolder folder;
        WriteBytes(folder.path() / "savc", kOldFile);
        Texts texts = kDefaultTexts;
        texts[line] = c.text;
        EXPECT_NO_THROW(SaveSettings(TableOf(texts), folder.path())) << line;
        Texts saved = kDefaultTexts;
        saved[line] = c.saved;
        EXPECT_EQ(ReadBytes(folder.path() / "savc"), CrLfLines(saved)) << line;
        MappingTable loaded;
        LoadSettings(loaded, folder.path());
        EXPECT_EQ(TextsOf(loaded), saved) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneLineTest,
    testing::Values(OneLineCase{"Lf", "1\n2", "1 2"}, OneLineCase{"LoneCr", "\r", " "},
                    OneLineCase{"CrLfIsOneBreak", "5\r\n", "5 "},
                    OneLineCase{"LfCrIsTwoBreaks", "a\n\rb", "a  b"},
                    OneLineCase{"TwoCrLfs", "\r\n\r\n", "  "},
                    OneLineCase{"CrCrLf", "\r\r\n", "  "}, OneLineCase{"Zero", "7\0"s, "7 "},
                    OneLineCase{"ZeroBeforeLf", "\0\n"s, "  "},
                    OneLineCase{"EveryKindInALongLine",
                                Repeated("x", 20) + "\r\n" + Repeated("y", 9) + "\0\n\r"s + "z",
                                Repeated("x", 20) + " " + Repeated("y", 9) + "   z"}),
    CaseName);

// Names such as a killed save of another program, a backup or rsync may leave: a save reads,
// changes and removes none of them, beside "savc" or beside the file a link leads to, whether it
// makes its new file unnamed or under a hidden name of its own.
TEST(LeftoverTest, ASaveTouchesNoFileItDidNotMake) {
    const std::vector<std::string> look_alikes = {".savc.Ab12Cd", ".savc.zZ9900", ".savc.backup",
                                                  ".savc.orig01", ".savc.zzzzzz", ".savc.",
                                                  "savc.Ab12Cd"};
    for (const bool unnamed : {true, false}) {
        const TemporaryFolder folder;
        const TemporaryFolder elsewhere;
        for (const std::string& name : look_alikes)
            WriteBytes(folder.path() / name, kOldFile);
        ::mkfifo((folder.path() / ".savc.Fifo00").c_str(), 0600);
        WriteBytes(elsewhere.path() / "data", kOldFile);
        WriteBytes(elsewhere.path() / ".data.Ab3xY9", kOldFile);
        fs::create_symlink(elsewhere.path() / "data", folder.path() / ".savc.Link00");
        fs::create_symlink(elsewhere.path() / "data", folder.path() / "table");
        InjectedFailures system;
        if (!unnamed)
            system.Fail(Call::open_unnamed, EOPNOTSUPP, InjectedFailures::kEveryTime);

        MappingTable table;
        LoadSettings(table, folder.path());
        EXPECT_EQ(TextsOf(table), kDefaultTexts) << unnamed;
        SaveSettings(table, folder.path());
        fs::rename(folder.path() / "table", folder.path() / "savc");
        SaveSettings(MappingTable{}, folder.path());

        std::vector<std::string> names = look_alikes;
        names.insert(names.end(), {".savc.Fifo00", ".savc.Link00", "savc"});
        std::sort(names.begin(), names.end());
        EXPECT_EQ(NamesIn(folder.path()), names) << unnamed;
        for (const std::string& name : look_alikes)
            EXPECT_EQ(ReadBytes(folder.path() / name), kOldFile) << name;
        EXPECT_EQ(NamesIn(elsewhere.path()), (std::vector<std::string>{".data.Ab3xY9", "data"}));
        EXPECT_EQ(ReadBytes(elsewhere.path() / ".data.Ab3xY9"), kOldFile);
        EXPECT_EQ(ReadBytes(elsewhere.path() / "data"), kDefaultFile);
    }
}

// A link that takes the place of "savc" after the look at it is not followed: the system could
// not look, so "savc" counted as a file, which opening it without following a link shows it is not.
TEST(LeftoverTest, ALinkInThePlaceOfTheFileIsNeverFollowed) {
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "table", kOldFile);
    fs::create_symlink("table", folder.path() / "savc");
    InjectedFailures system;
    system.Fail(Call::lstat, EIO, InjectedFailures::kEveryTime);
    const std::string loop = "\". Too many levels of symbolic links";
    MappingTable table;
    EXPECT_THAT(Loading(table, folder.path()),
                FailsWith(WithPaths("Cannot open file \"PATH" + loop, folder.path())));
    EXPECT_THAT(Saving(table, folder.path()),
                FailsWith(WithPaths("Cannot create file \"PATH" + loop, folder.path())));
    EXPECT_EQ(ReadBytes(folder.path() / "table"), kOldFile);
}

// Random bytes that the test chooses, so that it knows the hidden names a save will try.
class ChosenNames : public InjectedFailures {
public:
    explicit ChosenNames(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    ssize_t Getrandom(void* buffer, size_t size, unsigned) override {
        auto* out = static_cast<unsigned char*>(buffer);
        for (size_t k = 0; k < size; ++k)
            out[k] = bytes_[next_++ % bytes_.size()];
        return static_cast<ssize_t>(size);
    }

private:
    std::vector<unsigned char> bytes_;
    std::size_t next_ = 0;
};

// Without unnamed files, the hidden name is made anew or another is tried: a file or a link
// someone put under the name that the save draws first is left as it is.
TEST(LeftoverTest, AHiddenNameThatIsTakenIsLeftToItsOwner) {
    for (const bool link : {false, true}) {
        const TemporaryFolder folder;
        const TemporaryFolder elsewhere;
        WriteBytes(elsewhere.path() / "target", kOldFile);
        // Bytes 0 to 5 draw "ABCDEF", 6 to 11 "GHIJKL".
        ChosenNames system({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        system.Fail(Call::open_unnamed, EOPNOTSUPP, InjectedFailures::kEveryTime);
        if (link)
            fs::create_symlink(elsewhere.path() / "target", folder.path() / ".savc.ABCDEF");
        else
            WriteBytes(folder.path() / ".savc.ABCDEF", kOldFile);
        SaveSettings(MappingTable{}, folder.path());
        EXPECT_EQ(NamesIn(folder.path()), (std::vector<std::string>{".savc.ABCDEF", "savc"}));
        EXPECT_EQ(ReadBytes(folder.path() / ".savc.ABCDEF"), kOldFile) << link;
        EXPECT_EQ(ReadBytes(elsewhere.path() / "target"), kOldFile) << link;
        EXPECT_EQ(ReadBytes(folder.path() / "savc"), kDefaultFile) << link;
    }
}

// Someone else's file put under the new file's hidden name while the save runs is not the save's
// to remove when the save fails.
class HiddenNameTakenOver : public InjectedFailures {
public:
    int Renameat2(int old_folder, const char* old_path, int, const char*, unsigned) override {
        ::renameat(old_folder, "foreign", old_folder, old_path);
        errno = EIO;
        return -1;
    }
};

TEST(LeftoverTest, AFailedSaveRemovesItsHiddenNameOnlyWhileItIsItsOwn) {
    for (const bool unnamed : {true, false}) {
        const TemporaryFolder folder;
        WriteBytes(folder.path() / "savc", kOldFile);
        WriteBytes(folder.path() / "foreign", "not the save's");
        HiddenNameTakenOver system;
        if (!unnamed)
            system.Fail(Call::open_unnamed, EOPNOTSUPP, InjectedFailures::kEveryTime);
        EXPECT_THAT(Saving(MappingTable{}, folder.path()),
                    FailsWith(WithPaths(kCannotCreateEio, folder.path())));
        const std::vector<std::string> names = NamesIn(folder.path());
        ASSERT_EQ(names.size(), 2u) << unnamed;
        EXPECT_EQ(names[0].substr(0, 6), ".savc.") << unnamed;
        EXPECT_EQ(ReadBytes(folder.path() / names[0]), "not the save's") << unnamed;
        EXPECT_EQ(ReadBytes(folder.path() / "savc"), kOldFile) << unnamed;
    }
}

// A kernel or file system without unnamed files says so in one of three ways; without /proc an
// unnamed file could not be named. Each time the new file has a hidden name from the start, and
// the folder is brought to the disk once its new name is there.
TEST(LeftoverTest, WithoutUnnamedFilesANewNameIsMadeAndSynced) {
    const std::vector<std::pair<Call, int>> cases = {{Call::open_unnamed, EOPNOTSUPP},
                                                     {Call::open_unnamed, EISDIR},
                                                     {Call::open_unnamed, EINVAL},
                                                     {Call::look_at_proc, ENOENT}};
    for (const auto& [call, error] : cases) {
        for (const bool exists : {false, true}) {
            const TemporaryFolder folder;
            if (exists)
                WriteBytes(folder.path() / "savc", kOldFile);
            InjectedFailures system;
            system.Fail(call, error, InjectedFailures::kEveryTime);
            SaveSettings(MappingTable{}, folder.path());
            EXPECT_EQ(ReadBytes(folder.path() / "savc"), kDefaultFile) << error;
            EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"}) << error;
            EXPECT_EQ(system.folder_syncs(), 1) << error << exists;
        }
    }
}

// A "savc" that appears while a save makes a new one is not replaced by it.
class FileAppearsMeanwhile : public InjectedFailures {
public:
    int Renameat2(int old_folder, const char* old_path, int new_folder, const char* new_path,
                  unsigned flags) override {
        WriteBytes(fs::path("/proc/self/fd") / std::to_string(new_folder) / new_path, kOldFile);
        return InjectedFailures::Renameat2(old_folder, old_path, new_folder, new_path, flags);
    }
    int Linkat(int old_folder, const char* old_path, int new_folder, const char* new_path,
               int flags) override {
        if (std::string_view(new_path) == "savc")
            WriteBytes(fs::path("/proc/self/fd") / std::to_string(new_folder) / new_path, kOldFile);
        return InjectedFailures::Linkat(old_folder, old_path, new_folder, new_path, flags);
    }
};

TEST(LeftoverTest, AFileThatAppearedMeanwhileIsNotReplaced) {
    for (const bool unnamed : {true, false}) {
        const TemporaryFolder folder;
        FileAppearsMeanwhile system;
        if (!unnamed)
            system.Fail(Call::open_unnamed, EOPNOTSUPP, InjectedFailures::kEveryTime);
        EXPECT_THAT(
            Saving(MappingTable{}, folder.path()),
            FailsWith(WithPaths("Cannot create file \"PATH\". File exists", folder.path())));
        EXPECT_EQ(ReadBytes(folder.path() / "savc"), kOldFile) << unnamed;
        EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"}) << unnamed;
    }
}

// A file system that takes no flags for a rename gets a plain one.
TEST(LeftoverTest, WhereARenameTakesNoFlagsAPlainOneMakesTheNewFile) {
    const TemporaryFolder folder;
    InjectedFailures system;
    system.Fail(Call::open_unnamed, EOPNOTSUPP, InjectedFailures::kEveryTime);
    system.Fail(Call::rename, EINVAL);
    SaveSettings(MappingTable{}, folder.path());
    EXPECT_EQ(ReadBytes(folder.path() / "savc"), kDefaultFile);
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

// Where the system cannot make an unnamed file, the new file has a hidden name from the start.
TEST(LeftoverTest, WithoutUnnamedFilesTheSaveLeavesNothingEither) {
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "savc", kOldFile);
    fs::permissions(folder.path() / "savc", fs::perms(0604));
    InjectedFailures system;
    system.Fail(Call::open_unnamed, EOPNOTSUPP, InjectedFailures::kEveryTime);
    SaveSettings(MappingTable{}, folder.path());
    EXPECT_EQ(ReadBytes(folder.path() / "savc"), kDefaultFile);
    EXPECT_EQ(PermissionsOf(folder.path() / "savc"), fs::perms(0604));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});

    system.Fail(Call::fsync, EIO);
    EXPECT_THAT(Saving(TableOf(Padded({"new"})), folder.path()), FailsWith("Stream write error"));
    system.Fail(Call::rename, EIO);
    EXPECT_THAT(
        Saving(TableOf(Padded({"new"})), folder.path()),
        FailsWith(WithPaths("Cannot create file \"PATH\". Input/output error", folder.path())));
    EXPECT_EQ(ReadBytes(folder.path() / "savc"), kDefaultFile);
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});

    // A missing file takes its name by the same rename.
    fs::remove(folder.path() / "savc");
    SaveSettings(MappingTable{}, folder.path());
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
    EXPECT_EQ(ReadBytes(folder.path() / "savc"), kDefaultFile);
}

TEST(SettingsFolderTest, AFolderNamedSavcIsNoFileAndCannotBeSavedOver) {
    const TemporaryFolder folder;
    fs::create_directory(folder.path() / "savc");
    const Texts texts = Padded({"a", "b"});
    MappingTable table = TableOf(texts);

    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table), texts);
    EXPECT_THAT(Saving(table, folder.path()), FailsWith("File access denied"));
    EXPECT_THAT(Saving(table, folder.path()), FailsWith("File access denied"));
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
    EXPECT_THAT([&] { LoadSettings(table); },
                FailsWith("Cannot open file \"" + SettingsPath(folder.path()) +
                          "\". Too many levels of symbolic links"));
    EXPECT_THAT([&] { SaveSettings(table); },
                FailsWith("Cannot create file \"" + SettingsPath(folder.path()) +
                          "\". Too many levels of symbolic links"));
    EXPECT_EQ(TextsOf(table), kDefaultTexts);
}

TEST(SaveSettingsTest, AMissingFolderIsAnInvalidFilename) {
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "file", "");
    EXPECT_THAT(Saving(MappingTable{}, folder.path() / "missing"), FailsWith("Invalid filename"));
    EXPECT_THAT(Saving(MappingTable{}, folder.path() / "file"), FailsWith("Invalid filename"));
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
    const std::pair<mode_t, fs::perms> cases[] = {{022, fs::perms(0644)},
                                                  {027, fs::perms(0640)},
                                                  {077, fs::perms(0600)},
                                                  {0, fs::perms(0666)}};
    for (const auto& [mask, mode] : cases) {
        const TemporaryFolder folder;
        const mode_t old_mask = ::umask(mask);
        SaveSettings(MappingTable{}, folder.path());
        ::umask(old_mask);
        EXPECT_EQ(PermissionsOf(folder.path() / "savc"), mode) << std::oct << mask;
    }
}

TEST(SaveSettingsTest, TheAdministratorsSaveKeepsTheOwnerAndGroupOfTheFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the administrator may give a file to another user";
    const TemporaryFolder folder;
    const fs::path file = folder.path() / "savc";
    WriteBytes(file, kOldFile);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    fs::permissions(file, fs::perms(0640));
    SaveSettings(MappingTable{}, folder.path());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(PermissionsOf(file), fs::perms(0640));
    EXPECT_EQ(ReadBytes(file), kDefaultFile);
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

// A link's target longer than a first guess at its length.
TEST(SymbolicLinkTest, ATargetOfThreeHundredCharactersIsFollowed) {
    const TemporaryFolder folder;
    const std::string long_name(100, 'n');
    fs::create_directories(folder.path() / long_name / long_name);
    const fs::path target = fs::path(long_name) / long_name / (long_name + "table");
    ASSERT_EQ(target.string().size(), 300u + 2 + 5);
    WriteBytes(folder.path() / target, kOldFile);
    fs::create_symlink(target, folder.path() / "savc");

    MappingTable table;
    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table)[0], "old a1");
    SaveSettings(MappingTable{}, folder.path());
    EXPECT_EQ(ReadBytes(folder.path() / target), kDefaultFile);
    EXPECT_EQ(fs::read_symlink(folder.path() / "savc"), target);
}

// "savc" → link1 → … → linkN → table.
void MakeLinkChain(const fs::path& folder, int links) {
    fs::path next = "table";
    for (int link = links - 1; link >= 1; --link) {
        const fs::path name = "link" + std::to_string(link);
        fs::create_symlink(next, folder / name);
        next = name;
    }
    fs::create_symlink(next, folder / "savc");
}

TEST(SymbolicLinkTest, AsManyLinksAsTheSystemFollowsAndNotOneMore) {
    const TemporaryFolder followed;
    WriteBytes(followed.path() / "table", kOldFile);
    MakeLinkChain(followed.path(), 40);
    MappingTable table;
    LoadSettings(table, followed.path());
    EXPECT_EQ(TextsOf(table)[0], "old a1");
    EXPECT_NO_THROW(SaveSettings(MappingTable{}, followed.path()));
    EXPECT_EQ(ReadBytes(followed.path() / "table"), kDefaultFile);
    EXPECT_TRUE(fs::is_symlink(followed.path() / "savc"));

    const TemporaryFolder too_many;
    WriteBytes(too_many.path() / "table", kOldFile);
    MakeLinkChain(too_many.path(), 41);
    const std::string loop = "\". Too many levels of symbolic links";
    EXPECT_THAT(Loading(table, too_many.path()),
                FailsWith(WithPaths("Cannot open file \"PATH" + loop, too_many.path())));
    EXPECT_THAT(Saving(MappingTable{}, too_many.path()),
                FailsWith(WithPaths("Cannot create file \"PATH" + loop, too_many.path())));
    EXPECT_EQ(ReadBytes(too_many.path() / "table"), kOldFile);
}

// Links of the given names count as another user's: what a link planted by someone else looks like.
class OthersLinks : public InjectedFailures {
public:
    static constexpr uid_t kOther = 4242;

    explicit OthersLinks(std::vector<std::string> names) : names_(std::move(names)) {}

    int Fstatat(int folder, const char* path, struct stat* info, int flags) override {
        const int result = InjectedFailures::Fstatat(folder, path, info, flags);
        if (result == 0 && S_ISLNK(info->st_mode) &&
            std::find(names_.begin(), names_.end(), path) != names_.end())
            info->st_uid = kOther;
        return result;
    }

private:
    std::vector<std::string> names_;
};

struct LinkRuleCase {
    const char* name;
    fs::perms shared_mode;  // of the folder that holds the link "savc" or "hop"
    bool chain;             // "savc" → shared/hop → table, rather than savc → table
    bool others_link;       // whether the link in the shared folder is another's
    bool follower_is_other; // whether the user who follows it is that other one
    bool followed;
};

class LinkRuleTest : public testing::TestWithParam<LinkRuleCase> {};

// Anyone may plant a link in /tmp: the kernel's protected_symlinks rule, whatever the system's
// setting, follows it only for its owner or where it belongs to the folder's owner.
TEST_P(LinkRuleTest, FollowsALinkInAStickyFolderThatEveryoneWritesOnlyForItsOwnerOrTheFolders) {
    const LinkRuleCase& c = GetParam();
    const TemporaryFolder folder;
    const TemporaryFolder elsewhere;
    const fs::path shared = c.chain ? folder.path() / "shared" : folder.path();
    fs::create_directories(shared);
    WriteBytes(elsewhere.path() / "table", kOldFile);
    const std::string link_name = c.chain ? "hop" : "savc";
    fs::create_symlink(elsewhere.path() / "table", shared / link_name);
    if (c.chain)
        fs::create_symlink("shared/hop", folder.path() / "savc");
    fs::permissions(shared, c.shared_mode);
    const fs::path missing = elsewhere.path() / "missing";

    OthersLinks system(c.others_link ? std::vector<std::string>{link_name}
                                     : std::vector<std::string>{});
    if (c.follower_is_other)
        system.PretendUser(OthersLinks::kOther);
    MappingTable table = TableOf(Padded({"kept"}));
    if (c.followed) {
        LoadSettings(table, folder.path());
        EXPECT_EQ(TextsOf(table)[0], "old a1");
        SaveSettings(MappingTable{}, folder.path());
        EXPECT_EQ(ReadBytes(elsewhere.path() / "table"), kDefaultFile);
        EXPECT_TRUE(fs::is_symlink(shared / link_name));
        return;
    }
    const std::string why = "\". Permission denied";
    EXPECT_THAT(Loading(table, folder.path()),
                FailsWith("Cannot open file \"" + SettingsPath(folder.path()) + why));
    EXPECT_EQ(TextsOf(table), Padded({"kept"}));
    EXPECT_THAT(Saving(table, folder.path()),
                FailsWith("Cannot create file \"" + SettingsPath(folder.path()) + why));
    EXPECT_EQ(ReadBytes(elsewhere.path() / "table"), kOldFile);
    // A dangling link makes nothing where it leads.
    fs::remove(shared / link_name);
    fs::create_symlink(missing, shared / link_name);
    EXPECT_THAT(Saving(table, folder.path()),
                FailsWith("Cannot create file \"" + SettingsPath(folder.path()) + why));
    EXPECT_EQ(NamesIn(elsewhere.path()), std::vector<std::string>{"table"});
    EXPECT_EQ(NamesIn(shared), std::vector<std::string>{link_name});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkRuleTest,
    testing::Values(
        LinkRuleCase{"OwnLink", fs::perms(01777), false, false, false, true},
        LinkRuleCase{"AnotherUsersLink", fs::perms(01777), false, true, false, false},
        LinkRuleCase{"AnotherUsersLinkForItsOwner", fs::perms(01777), false, true, true, true},
        LinkRuleCase{"TheFolderOwnersLinkForAnother", fs::perms(01777), false, false, true, true},
        LinkRuleCase{"AnotherUsersLinkInAStickyFolderOfAGroup", fs::perms(01775), false, true,
                     false, true},
        LinkRuleCase{"AnotherUsersLinkInAFolderEveryoneWritesWithoutSticky", fs::perms(0777), false,
                     true, false, true},
        // Every link on the way is judged in its own folder.
        LinkRuleCase{"AnotherUsersLinkThatAnOwnLinkLeadsTo", fs::perms(01777), true, true, false,
                     false},
        LinkRuleCase{"OwnLinksAllTheWay", fs::perms(01777), true, false, false, true}),
    CaseName);

// A link to a folder is judged as a link to the file: "savc" → d/table, with d another user's
// link to a folder of mine, and the path of the settings' folder itself going through d.
TEST(LinkRuleTest, AnotherUsersLinkToAFolderOnTheWayIsNotFollowed) {
    const TemporaryFolder folder;
    const TemporaryFolder elsewhere;
    WriteBytes(elsewhere.path() / "table", kOldFile);
    fs::create_directory_symlink(elsewhere.path(), folder.path() / "d");
    fs::create_symlink("d/table", folder.path() / "savc");
    fs::permissions(folder.path(), fs::perms(01777));
    const OthersLinks system({"d"});
    const std::string why = "\". Permission denied";

    MappingTable table = TableOf(Padded({"kept"}));
    EXPECT_THAT(Loading(table, folder.path()),
                FailsWith("Cannot open file \"" + SettingsPath(folder.path()) + why));
    EXPECT_THAT(Saving(table, folder.path()),
                FailsWith("Cannot create file \"" + SettingsPath(folder.path()) + why));
    EXPECT_THAT(Saving(table, folder.path() / "d"),
                FailsWith("Cannot create file \"" + SettingsPath(folder.path() / "d") + why));
    EXPECT_EQ(TextsOf(table), Padded({"kept"}));
    EXPECT_EQ(ReadBytes(elsewhere.path() / "table"), kOldFile);
    EXPECT_EQ(NamesIn(elsewhere.path()), std::vector<std::string>{"table"});
}

TEST(LinkRuleTest, AFolderThatCannotBeLookedAtStopsTheLink) {
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "table", kOldFile);
    fs::create_symlink("table", folder.path() / "savc");
    InjectedFailures system;
    system.Fail(Call::fstat, EIO);
    MappingTable table;
    EXPECT_THAT(
        Loading(table, folder.path()),
        FailsWith(WithPaths("Cannot open file \"PATH\". Input/output error", folder.path())));
    EXPECT_EQ(TextsOf(table), kDefaultTexts);
}

// The messages name the file by its full path; without a working directory, by its own name.
TEST(SettingsFolderTest, WithoutAWorkingDirectoryTheMessagesNameTheFileAsItIsCalled) {
    const TemporaryFolder folder;
    fs::create_symlink("savc", folder.path() / "savc");
    const WorkingDirectory in_folder(folder.path());
    InjectedFailures system;
    system.Fail(Call::working_directory, ENOENT, InjectedFailures::kEveryTime);
    MappingTable table;
    EXPECT_THAT([&] { LoadSettings(table); },
                FailsWith("Cannot open file \"savc\". Too many levels of symbolic links"));
    EXPECT_THAT([&] { SaveSettings(table); },
                FailsWith("Cannot create file \"savc\". Too many levels of symbolic links"));
}

// ---- The same file after a save -------------------------------------------------------------

// Another name of the same file, or extended attributes (an access control list among them),
// would be lost to a new file put in the old one's place.
enum class Sameness { hard_link, attribute };

struct SameFileCase {
    const char* name;
    Sameness kept;
    std::optional<std::pair<Call, int>> failure; // every time
    std::string outcome;                         // PATH for the path of "savc"; "" for success
};

class SameFileTest : public testing::TestWithParam<SameFileCase> {};

TEST_P(SameFileTest, IsRewrittenWhereItIsOrKeepsItsOldBytes) {
    const SameFileCase& c = GetParam();
    const TemporaryFolder folder;
    const fs::path file = WriteLongOldFile(folder.path());
    const std::string& old_file = kLongOldFile;
    if (c.kept == Sameness::hard_link)
        fs::create_hard_link(file, folder.path() / "copy");
    else if (::setxattr(file.c_str(), "user.origin", "board-a", 7, 0) != 0)
        GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    const std::string outcome = WithPaths(c.outcome, folder.path());
    {
        InjectedFailures system;
        if (c.failure)
            system.Fail(c.failure->first, c.failure->second, InjectedFailures::kEveryTime);
        ExpectDefaultSaveEndsIn(outcome, folder.path());
    }
    const std::string expected = outcome.empty() ? std::string(kDefaultFile) : old_file;
    EXPECT_EQ(ReadBytes(file), expected);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(PermissionsOf(file), fs::perms(0640));
    if (c.kept == Sameness::hard_link) {
        EXPECT_EQ(ReadBytes(folder.path() / "copy"), expected);
        EXPECT_EQ(NamesIn(folder.path()), (std::vector<std::string>{"copy", "savc"}));
    } else {
        char value[16] = {};
        EXPECT_EQ(::getxattr(file.c_str(), "user.origin", value, sizeof value), 7);
        EXPECT_STREQ(value, "board-a");
        EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SameFileTest,
    testing::Values(SameFileCase{"HardLink", Sameness::hard_link, std::nullopt, ""},
                    SameFileCase{"Attribute", Sameness::attribute, std::nullopt, ""},
                    SameFileCase{"AttributeOnAFullDisk", Sameness::attribute,
                                 std::pair{Call::write, ENOSPC}, "Stream write error"},
                    SameFileCase{"HardLinkWriteEio", Sameness::hard_link,
                                 std::pair{Call::write, EIO}, "Stream write error"}),
    CaseName);

// ---- Descriptors ------------------------------------------------------------------------------

TEST(DescriptorTest, NoneIsLeftOpenAfterManySavesAndLoadsNorAfterFailedOnes) {
    const TemporaryFolder folder;
    const std::size_t descriptors = OpenDescriptorCount();
    for (int save = 0; save < 200; ++save) {
        SaveSettings(TableOf(Padded({std::to_string(save)})), folder.path());
        MappingTable table;
        LoadSettings(table, folder.path());
        ASSERT_EQ(TextsOf(table), Padded({std::to_string(save)}));
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);

    const Call failing[] = {Call::write,     Call::fsync, Call::rename, Call::fchmod,
                            Call::read,      Call::link,  Call::fstat,  Call::list_attributes,
                            Call::read_link, Call::random};
    for (int save = 0; save < 100; ++save) {
        InjectedFailures system;
        system.Fail(failing[save % std::size(failing)], EIO, InjectedFailures::kEveryTime);
        system.Fail(Call::create, EACCES, InjectedFailures::kEveryTime);
        MappingTable table;
        try {
            LoadSettings(table, folder.path());
            SaveSettings(TableOf(Padded({"new"})), folder.path());
        } catch (const SettingsError&) {
        }
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

// Without standard input the file may get descriptor 0, which is a descriptor like any other.
TEST(DescriptorTest, AStartWithoutStandardInputLoadsAndSaves) {
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "savc", kOldFile);
    const int standard_input = ::dup(0);
    ::close(0);
    MappingTable table;
    EXPECT_NO_THROW({
        LoadSettings(table, folder.path());
        SaveSettings(TableOf(Padded({"new"})), folder.path());
    });
    const bool zero_was_free = ::fcntl(0, F_GETFD) < 0;
    ::dup2(standard_input, 0);
    ::close(standard_input);
    EXPECT_TRUE(zero_was_free) << "descriptor 0 was left open";
    EXPECT_EQ(TextsOf(table)[15], "old h2");
    EXPECT_EQ(ReadBytes(folder.path() / "savc"), CrLfLines(Padded({"new"})));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

// ---- Reading no more than the lines need ----------------------------------------------------

// A "savc" that never ends: after prefix, filler over and over. Counts what the load reads.
class EndlessFile : public file_system::SystemCalls {
public:
    EndlessFile(std::string prefix, std::string filler)
        : prefix_(std::move(prefix)), filler_(std::move(filler)) {}

    ssize_t Read(int, void* buffer, size_t size) override {
        char* bytes = static_cast<char*>(buffer);
        for (size_t i = 0; i < size; ++i, ++read_)
            bytes[i] = read_ < prefix_.size() ? prefix_[read_]
                                              : filler_[(read_ - prefix_.size()) % filler_.size()];
        return static_cast<ssize_t>(size);
    }

    std::size_t bytes_read() const { return read_; }

private:
    std::string prefix_;
    std::string filler_;
    std::size_t read_ = 0;
    file_system::SystemCallsReplacement replacement_{*this};
};

// More than the first piece the file is read in would mean that the load read on.
constexpr std::size_t kFirstPieceSize = 64 * 1024;

TEST(LoadSettingsTest, StopsReadingAtTheSixteenthLineEnd) {
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "savc", "");
    const EndlessFile file("", "5\r\n");
    MappingTable table;
    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table), Texts(16, "5"));
    EXPECT_LE(file.bytes_read(), kFirstPieceSize);
}

TEST(LoadSettingsTest, StopsReadingAtAZeroByte) {
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "savc", "");
    const EndlessFile file("0\r\n1\0"s, Repeated("x", 4096));
    MappingTable table;
    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table), Padded({"0", "1"}));
    EXPECT_LE(file.bytes_read(), kFirstPieceSize);
}

// A read that a signal interrupts is made again; an errno that says EINTR before the load
// began changes nothing.
TEST(LoadSettingsTest, AnInterruptedReadIsMadeAgainAndAnOldErrnoIsNoInterruption) {
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "savc", "a\r\nb\r\n");
    InjectedFailures system;
    system.Fail(Call::read, EINTR, 3);
    MappingTable table;
    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table), Padded({"a", "b"}));

    const std::size_t reads = system.reads();
    errno = EINTR;
    MappingTable again;
    LoadSettings(again, folder.path());
    EXPECT_EQ(TextsOf(again), Padded({"a", "b"}));
    EXPECT_EQ(system.reads() - reads, 2u) << "the content, then the end";
}

// A "savc" of one line that never ends, served as fast as memory can take it.
class EndlessLine : public file_system::SystemCalls {
public:
    ssize_t Read(int, void* buffer, size_t size) override {
        std::memset(buffer, 'a', size);
        return static_cast<ssize_t>(size);
    }

private:
    file_system::SystemCallsReplacement replacement_{*this};
};

// The address space this process takes now.
rlim_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// Loads "savc" in folder in a child whose address space is limited, through the calls in use, and
// returns what the load said there: its error, or "loaded" and the length of a1.
std::string LoadInLittleMemory(const fs::path& folder) {
    int output[2];
    if (::pipe(output) != 0)
        throw std::runtime_error("cannot make a pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(output[0]);
        const rlim_t limit = AddressSpaceInUse() + (rlim_t{256} << 20);
        const rlimit little{limit, limit};
        std::string said = "no limit";
        if (::setrlimit(RLIMIT_AS, &little) == 0) {
            MappingTable table;
            try {
                LoadSettings(table, folder);
                said = "loaded " + std::to_string(table.rows[0].source.size());
            } catch (const SettingsError& error) {
                said = error.what();
            }
        }
        [[maybe_unused]] const auto written = ::write(output[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(output[1]);
    std::string said;
    char buffer[256];
    for (ssize_t count; (count = ::read(output[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(count));
    ::close(output[0]);
    ::waitpid(child, nullptr, 0);
    return said;
}

// A file of sixteen lines, the first of size bytes, that claims a hundred gigabytes and, unlike
// a sparse one, the room on the disk for them, as a file that was given its room ahead does.
class ClaimingFile : public file_system::SystemCalls {
public:
    explicit ClaimingFile(std::size_t first_line) {
        content_ = std::string(first_line, 'a') + Repeated("\r\n", 16);
    }

    int Fstat(int descriptor, struct stat* info) override {
        const int result = SystemCalls::Fstat(descriptor, info);
        if (result == 0 && S_ISREG(info->st_mode)) {
            info->st_size = off_t{100} << 30;
            info->st_blocks = info->st_size / 512;
        }
        return result;
    }
    ssize_t Read(int, void* buffer, size_t size) override {
        const std::size_t count = std::min(size, content_.size() - read_);
        std::memcpy(buffer, content_.data() + read_, count);
        read_ += count;
        return static_cast<ssize_t>(count);
    }

private:
    std::string content_;
    std::size_t read_ = 0;
    file_system::SystemCallsReplacement replacement_{*this};
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST(LoadSettingsTest, RunningOutOfMemorySaysSoAndNamesTheFile) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "savc", "");
    const EndlessLine file;
    EXPECT_EQ(LoadInLittleMemory(folder.path()),
              WithPaths("Not enough memory to read file \"PATH\"", folder.path()));
}

// The room a long line takes grows with what has come, whatever room the file claims.
TEST(LoadSettingsTest, ALongLineTakesRoomByWhatHasComeNotByWhatTheFileClaims) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "savc", "");
    for (const std::size_t length : {std::size_t{70'000}, std::size_t{3'000'000}}) {
        const ClaimingFile file(length);
        EXPECT_EQ(LoadInLittleMemory(folder.path()), "loaded " + std::to_string(length));
    }
}

// A sparse file claims far more than the disk holds of it; its holes read as zero bytes, which
// end the text. Its first line comes back whole, at the cost of what it holds.
TEST(LoadSettingsTest, ASparseFileOfAHundredGigabytesLoadsItsFirstLine) {
    const TemporaryFolder folder;
    const fs::path file = folder.path() / "savc";
    const std::string line = Repeated("a", 70'000);
    WriteBytes(file, line);
    if (::truncate(file.c_str(), off_t{100} << 30) != 0)
        GTEST_SKIP() << "no file of 100 GB here: " << std::strerror(errno);
    MappingTable table;
    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table), Padded({line}));
}

// ---- Files that are no regular files ---------------------------------------------------------

// Should a load open a named pipe and wait there for a writer, writes nothing to it after a while,
// so that the test fails instead of hanging.
class PipeWatchdog {
public:
    explicit PipeWatchdog(fs::path pipe) : pipe_(std::move(pipe)) {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; }))
                ::close(::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK));
        });
    }
    ~PipeWatchdog() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;

private:
    fs::path pipe_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

void MakeSocket(const fs::path& path) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot make a socket");
    ::close(listener);
}

struct OddFileCase {
    const char* name;
    fs::file_type type;
    bool through_link; // whether "savc" is a link to it
};

class OddFileTest : public testing::TestWithParam<OddFileCase> {};

// Nothing waits: the load says the file cannot be opened and the entries keep their texts, and
// the save fails, leaving it there.
TEST_P(OddFileTest, CannotBeOpenedAndIsLeftAlone) {
    const OddFileCase& c = GetParam();
    const TemporaryFolder folder;
    const fs::path odd = folder.path() / (c.through_link ? "odd" : "savc");
    if (c.type == fs::file_type::fifo) {
        ASSERT_EQ(::mkfifo(odd.c_str(), 0666), 0);
    } else if (c.type == fs::file_type::socket) {
        MakeSocket(odd);
    } else if (::mknod(odd.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) != 0) {
        GTEST_SKIP() << "cannot make a device here: " << std::strerror(errno);
    }
    if (c.through_link)
        fs::create_symlink("odd", folder.path() / "savc");
    const PipeWatchdog watchdog(odd);

    const Texts texts = Padded({"a", "b"});
    MappingTable table = TableOf(texts);
    EXPECT_THAT(
        Loading(table, folder.path()),
        FailsWith(WithPaths("Cannot open file \"PATH\". Not a regular file", folder.path())));
    EXPECT_EQ(TextsOf(table), texts);
    EXPECT_THAT(
        Saving(table, folder.path()),
        FailsWith(WithPaths("Cannot create file \"PATH\". Not a regular file", folder.path())));
    EXPECT_EQ(fs::symlink_status(odd).type(), c.type);
    EXPECT_EQ(NamesIn(folder.path()).size(), c.through_link ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, OddFileTest,
                         testing::Values(OddFileCase{"NamedPipe", fs::file_type::fifo, false},
                                         OddFileCase{"LinkToANamedPipe", fs::file_type::fifo, true},
                                         OddFileCase{"Socket", fs::file_type::socket, false},
                                         OddFileCase{"Device", fs::file_type::character, false},
                                         OddFileCase{"LinkToADevice", fs::file_type::character,
                                                     true}),
                         CaseName);

// A named pipe put in the place of "savc" after the look at it is not read either.
TEST(OddFileRaceTest, APipeThatTookThePlaceOfTheFileAfterTheLookIsNotRead) {
    const TemporaryFolder folder;
    ASSERT_EQ(::mkfifo((folder.path() / "savc").c_str(), 0666), 0);
    const PipeWatchdog watchdog(folder.path() / "savc");
    InjectedFailures system;
    system.Fail(Call::lstat, EIO, InjectedFailures::kEveryTime);
    MappingTable table = TableOf(Padded({"kept"}));
    EXPECT_THAT(
        Loading(table, folder.path()),
        FailsWith(WithPaths("Cannot open file \"PATH\". Not a regular file", folder.path())));
    EXPECT_EQ(TextsOf(table), Padded({"kept"}));
}

// ---- Failures of the system ------------------------------------------------------------------

TEST(FullDiskTest, AFailedWriteLeavesTheOldFileByteForByte) {
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "savc", kOldFile);
    fs::permissions(folder.path() / "savc", fs::perms(0640));
    InjectedFailures system;
    system.LimitWrites(20);

    EXPECT_THAT(Saving(MappingTable{}, folder.path()), FailsWith("Stream write error"));
    EXPECT_EQ(ReadBytes(folder.path() / "savc"), kOldFile);
    EXPECT_EQ(PermissionsOf(folder.path() / "savc"), fs::perms(0640));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

TEST(FullDiskTest, AFailedWriteLeavesNoFileWhereThereWasNone) {
    const TemporaryFolder folder;
    InjectedFailures system;
    system.LimitWrites(20);
    EXPECT_THAT(Saving(MappingTable{}, folder.path()), FailsWith("Stream write error"));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{});
}

TEST(TooManyOpenFilesTest, BothLoadAndSaveSayWhy) {
    const TemporaryFolder folder;
    InjectedFailures system;
    const auto no_more_files = [&] {
        for (const Call call : {Call::open, Call::open_unnamed, Call::create})
            system.Fail(call, EMFILE, InjectedFailures::kEveryTime);
    };
    no_more_files();
    EXPECT_THAT(Saving(MappingTable{}, folder.path()), FailsWith("Too many open files"));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{});

    WriteBytes(folder.path() / "savc", kOldFile);
    MappingTable table;
    EXPECT_THAT(
        Loading(table, folder.path()),
        FailsWith(WithPaths("Cannot open file \"PATH\". Too many open files", folder.path())));
    EXPECT_EQ(TextsOf(table), kDefaultTexts);
    EXPECT_THAT(Saving(MappingTable{}, folder.path()),
                FailsWith("Cannot create file \"" + SettingsPath(folder.path()) +
                          "\". Too many open files"));
    EXPECT_EQ(ReadBytes(folder.path() / "savc"), kOldFile);
}

struct InjectionCase {
    const char* name;
    Call call;
    int error;
    bool through_link;   // whether "savc" is a link to the file
    std::string outcome; // the save's error, PATH for the path of "savc"; "" when it succeeds
    int after = 0;       // calls of call that succeed before the one that fails
};

class InjectionTest : public testing::TestWithParam<InjectionCase> {};

// Whatever fails, the file is the old or the new one byte for byte, keeps its permission bits,
// and nothing is left beside it; a failure says why.
TEST_P(InjectionTest, EndsInTheRightTextWithTheFileOldOrNew) {
    const InjectionCase& c = GetParam();
    const TemporaryFolder folder;
    const fs::path file = folder.path() / (c.through_link ? "table" : "savc");
    WriteBytes(file, kOldFile);
    fs::permissions(file, fs::perms(0640));
    if (c.through_link)
        fs::create_symlink("table", folder.path() / "savc");
    const std::size_t descriptors = OpenDescriptorCount();

    const std::string outcome = WithPaths(c.outcome, folder.path());
    {
        InjectedFailures system;
        system.Fail(c.call, c.error, 1, c.after);
        ExpectDefaultSaveEndsIn(outcome, folder.path());
    }
    EXPECT_EQ(ReadBytes(file), outcome.empty() ? std::string(kDefaultFile) : std::string(kOldFile));
    EXPECT_EQ(PermissionsOf(file), fs::perms(0640));
    const std::vector<std::string> names = c.through_link
                                               ? std::vector<std::string>{"savc", "table"}
                                               : std::vector<std::string>{"savc"};
    EXPECT_EQ(NamesIn(folder.path()), names);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InjectionTest,
    testing::Values(
        InjectionCase{"FolderOpenEmfile", Call::open_folder, EMFILE, false,
                      "Cannot create file \"PATH\". Too many open files"},
        InjectionCase{"ReadlinkEio", Call::read_link, EIO, true, kCannotCreateEio},
        // The look at the folder that holds a link, for whether the link may be followed.
        InjectionCase{"FstatOfTheLinksFolderEio", Call::fstat, EIO, true, kCannotCreateEio},
        // What the system cannot look at counts as a file, and opening it works.
        InjectionCase{"LstatEio", Call::lstat, EIO, false, ""},
        InjectionCase{"OpenOfTheOldFileEio", Call::open, EIO, false, kCannotCreateEio},
        InjectionCase{"FstatOfTheOldFileEio", Call::fstat, EIO, false, kCannotCreateEio},
        InjectionCase{"AttributesOfTheOldFileEio", Call::list_attributes, EIO, false,
                      kCannotCreateEio},
        InjectionCase{"FolderOfTheLinksTargetEmfile", Call::open_folder, EMFILE, true,
                      "Cannot create file \"PATH\". Too many open files", 1},
        InjectionCase{"FstatOfTheNewFileEio", Call::fstat, EIO, false, kCannotCreateEio, 1},
        InjectionCase{"AttributesOfTheNewFileEio", Call::list_attributes, EIO, false,
                      kCannotCreateEio, 1},
        InjectionCase{"UnnamedFileEio", Call::open_unnamed, EIO, false, kCannotCreateEio},
        // Rewritten where it is, the file keeps its bits.
        InjectionCase{"UnnamedFileEacces", Call::open_unnamed, EACCES, false, ""},
        InjectionCase{"FchownEperm", Call::fchown, EPERM, false, ""},
        InjectionCase{"FchmodEperm", Call::fchmod, EPERM, false, ""},
        InjectionCase{"WriteEintr", Call::write, EINTR, false, ""},
        InjectionCase{"WriteEio", Call::write, EIO, false, "Stream write error"},
        InjectionCase{"FsyncEio", Call::fsync, EIO, true, "Stream write error"},
        InjectionCase{"LinkEio", Call::link, EIO, false, kCannotCreateEio},
        InjectionCase{"RenameEio", Call::rename, EIO, false, kCannotCreateEio},
        InjectionCase{"RenameEpermInAStickyFolder", Call::rename, EPERM, true, ""},
        // By then fsync has confirmed every byte.
        InjectionCase{"CloseEio", Call::close, EIO, false, ""}),
    CaseName);

// Where the save makes a new file, each call that can fail on the way.
TEST(InjectionTest, ANewFileAppearsWholeOrNotAtAll) {
    const struct {
        Call call;
        int error;
        std::string outcome;
    } cases[] = {
        {Call::open_unnamed, EIO, "I/O error 5"},
        {Call::open_unnamed, EACCES, "File access denied"},
        {Call::write, EIO, "Stream write error"},
        {Call::fsync, EIO, "Stream write error"},
        {Call::link, EEXIST, "Cannot create file \"PATH\". File exists"},
        {Call::link, EIO, "Cannot create file \"PATH\". Input/output error"},
    };
    for (const auto& c : cases) {
        const TemporaryFolder folder;
        {
            InjectedFailures system;
            system.Fail(c.call, c.error);
            EXPECT_THAT(Saving(MappingTable{}, folder.path()),
                        FailsWith(WithPaths(c.outcome, folder.path())))
                << c.outcome;
        }
        EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{}) << c.outcome;
    }
}

// A new file beside a folder's default access control list gets an ACL of its own, which the
// file it would replace does not have: it would not be the same file, so the old one is rewritten.
class NewFilesCarryAttributes : public InjectedFailures {
public:
    ssize_t Flistxattr(int descriptor, char* names, size_t size) override {
        // The first listing is the old file's, the second the new one's.
        return ++listings_ == 2 ? 24 : InjectedFailures::Flistxattr(descriptor, names, size);
    }

private:
    int listings_ = 0;
};

TEST(InjectionTest, ANewFileWithAttributesOfItsOwnDoesNotTakeThePlace) {
    const TemporaryFolder folder;
    const fs::path file = folder.path() / "savc";
    WriteBytes(file, kOldFile);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    {
        NewFilesCarryAttributes system;
        SaveSettings(MappingTable{}, folder.path());
    }
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes(file), kDefaultFile);
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

TEST(InjectionTest, AStatThatFailsBeforeTheLoadLetsTheOpenTellWhy) {
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "savc", CrLfLines(Padded({"kept"})));
    InjectedFailures system;
    system.Fail(Call::lstat, EIO);
    MappingTable table;
    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table), Padded({"kept"}));

    system.Fail(Call::lstat, EIO);
    system.Fail(Call::open, EIO);
    table = MappingTable{};
    EXPECT_THAT(
        Loading(table, folder.path()),
        FailsWith(WithPaths("Cannot open file \"PATH\". Input/output error", folder.path())));
    EXPECT_EQ(TextsOf(table), kDefaultTexts);
}

// ---- Permissions, for a user that permission bits bind ----------------------------------------

struct PermissionCase {
    const char* name;
    const char* action;                 // "load" or "save"
    fs::perms folder_mode;              //
    std::optional<fs::perms> file_mode; // no file when empty
    std::string error;                  // PATH stands for the file's full path
};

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

    EXPECT_EQ(result.output, WithPaths(c.error, folder.path()));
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
                    PermissionCase{"ReadOnlyFolderWithReadOnlyFile", "save", fs::perms(0555),
                                   fs::perms(0444),
                                   "Cannot create file \"PATH\". Permission denied"}),
    CaseName);

// ---- Rewriting in place, where no new file can be made or take the old one's place ----------

// A writable "savc" in a folder that takes no new file, as its owner sees it.
TEST(InPlaceTest, AWritableFileInAReadOnlyFolderIsRewrittenWhereItIs) {
    const std::optional<std::string> prefix = OrdinaryUserPrefix();
    if (!prefix)
        GTEST_SKIP() << "runs as root and cannot become nobody with setpriv";
    const TemporaryFolder folder;
    const fs::path file = folder.path() / "savc";
    WriteBytes(file, std::string(kOldFile) + Repeated("longer than the new file\r\n", 10));
    GiveToOrdinaryUser(file);
    fs::permissions(file, fs::perms(0604));
    GiveToOrdinaryUser(folder.path());
    fs::permissions(folder.path(), fs::perms(0555));

    const ProbeResult result = RunProbe(*prefix, {"save", folder.path().string()});

    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exit_code, 0);
    fs::permissions(folder.path(), fs::perms(0755));
    EXPECT_EQ(ReadBytes(file), kDefaultFile);
    EXPECT_EQ(PermissionsOf(file), fs::perms(0604));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

// In a sticky folder such as /tmp only a file's owner may replace it, though others may write it.
TEST(InPlaceTest, AnotherUsersWritableFileInAStickyFolderIsRewrittenWhereItIs) {
    const std::optional<std::string> prefix = OrdinaryUserPrefix();
    if (!prefix || ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file to another user than the one who saves";
    const TemporaryFolder folder;
    const fs::path file = folder.path() / "savc";
    WriteBytes(file, kOldFile);
    fs::permissions(file, fs::perms(0666));
    fs::permissions(folder.path(), fs::perms(01777));

    const ProbeResult result = RunProbe(*prefix, {"save", folder.path().string()});

    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(ReadBytes(file), kDefaultFile);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(PermissionsOf(file), fs::perms(0666));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

struct InPlaceCase {
    const char* name;
    std::vector<std::pair<Call, int>> failures; // each fails every time
    std::string outcome;                        // PATH for the path of "savc"; "" for success
    bool grows = false;                         // whether the new file is longer than the old one
    std::optional<std::size_t> write_budget = std::nullopt; // bytes written before the disk is full
};

class InPlaceFailureTest : public testing::TestWithParam<InPlaceCase> {};

// A short old file for a rewrite that makes it grow.
constexpr std::string_view kShortOldFile = "1\r\n2\r\n";

TEST_P(InPlaceFailureTest, RewritesTheFileOrLeavesItsOldBytes) {
    const InPlaceCase& c = GetParam();
    const TemporaryFolder folder;
    const fs::path file = WriteLongOldFile(folder.path());
    if (c.grows)
        WriteBytes(file, kShortOldFile);
    const std::string old_file = c.grows ? std::string(kShortOldFile) : kLongOldFile;
    const std::string outcome = WithPaths(c.outcome, folder.path());
    {
        InjectedFailures system;
        for (const auto& [call, number] : c.failures)
            system.Fail(call, number, InjectedFailures::kEveryTime);
        if (c.write_budget)
            system.LimitWrites(*c.write_budget);
        ExpectDefaultSaveEndsIn(outcome, folder.path());
    }
    EXPECT_EQ(ReadBytes(file), outcome.empty() ? std::string(kDefaultFile) : old_file);
    EXPECT_EQ(PermissionsOf(file), fs::perms(0640));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

const std::vector<std::pair<Call, int>> kReadOnlyFolder = {{Call::open_unnamed, EACCES},
                                                           {Call::create, EACCES}};

std::vector<std::pair<Call, int>> ReadOnlyFolderAnd(Call call, int error) {
    std::vector<std::pair<Call, int>> failures = kReadOnlyFolder;
    failures.emplace_back(call, error);
    return failures;
}

// A full disk stops a file that grows before an old byte is overwritten, and the file is cut back
// to its old size.
INSTANTIATE_TEST_SUITE_P(
    Cases, InPlaceFailureTest,
    testing::Values(
        InPlaceCase{"ReadOnlyFolder", kReadOnlyFolder, ""},
        InPlaceCase{"ReadOnlyFolderGrows", kReadOnlyFolder, "", true},
        InPlaceCase{"ReadOnlyFolderWithoutUnnamedFiles",
                    {{Call::open_unnamed, EOPNOTSUPP}, {Call::create, EACCES}},
                    ""},
        InPlaceCase{"StickyFolder", {{Call::rename, EPERM}}, ""},
        InPlaceCase{"ReadOnlyFileSystem",
                    {{Call::open_unnamed, EROFS}, {Call::create, EROFS}, {Call::open, EROFS}},
                    "Cannot create file \"PATH\". Read-only file system"},
        InPlaceCase{"FullDiskAsItGrows", ReadOnlyFolderAnd(Call::write, ENOSPC),
                    "Stream write error", true},
        InPlaceCase{"FullDiskPartWayThroughTheGrowth", kReadOnlyFolder, "Stream write error", true,
                    20},
        InPlaceCase{"FullDiskRightAfterTheGrowth", kReadOnlyFolder, "Stream write error", true,
                    kDefaultFile.size() - kShortOldFile.size()},
        InPlaceCase{"FileSizeLimit", ReadOnlyFolderAnd(Call::write, EFBIG), "Stream write error",
                    true},
        InPlaceCase{"WriteEio", ReadOnlyFolderAnd(Call::write, EIO), "Stream write error"},
        InPlaceCase{"WriteEioAsItGrows", ReadOnlyFolderAnd(Call::write, EIO), "Stream write error",
                    true}),
    CaseName);

} // namespace
} // namespace bitremap
