// SPDX-License-Identifier: MIT
// The settings file when the system fails or behaves otherwise than usual, through calls that
// the test replaces: files and names that a save leaves or finds, a kernel without unnamed files,
// a file that never ends or claims more than it holds, little memory, a full disk, too many open
// files, and each call that can fail on the way of a save.

#include "settings/settings.h"
#include "settings/system_calls.h"
#include "tests/support/files.h"
#include "tests/support/injected_failures.h"
#include "tests/support/settings_checks.h"
#include "tests/support/settings_files.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bitremap {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
// So that GoogleTest, which looks for it beside each case's type, shows a case by its name.
using bitremap::PrintTo;

const std::string kCannotCreateEio = "Cannot create file \"PATH\". Input/output error";

// ---- What a save leaves and finds beside the file ----------------------------------------------

// Names such as a killed save of another program, a backup or rsync may leave: a save reads,
// changes and removes none of them, beside "savc" or beside the file a link leads to, whether it
// makes its new file unnamed or under a hidden name of its own.
TEST(LeftoverTest, ASaveTouchesNoFileItDidNotMake) {
    const std::vector<std::string> lookAlikes = {".savc.Ab12Cd", ".savc.zZ9900", ".savc.backup",
                                                 ".savc.orig01", ".savc.zzzzzz", ".savc.",
                                                 "savc.Ab12Cd"};
    for (const bool unnamed : {true, false}) {
        const TemporaryFolder folder;
        const TemporaryFolder elsewhere;
        for (const std::string& name : lookAlikes)
            WriteBytes(folder.path() / name, kOldFile);
        ::mkfifo((folder.path() / ".savc.Fifo00").c_str(), 0600);
        WriteBytes(elsewhere.path() / "data", kOldFile);
        WriteBytes(elsewhere.path() / ".data.Ab3xY9", kOldFile);
        fs::create_symlink(elsewhere.path() / "data", folder.path() / ".savc.Link00");
        fs::create_symlink(elsewhere.path() / "data", folder.path() / "table");
        InjectedFailures system;
        if (!unnamed)
            system.Fail(Call::openUnnamed, EOPNOTSUPP, InjectedFailures::kEveryTime);

        MappingTable table;
        LoadSettings(table, folder.path());
        EXPECT_EQ(TextsOf(table), kDefaultTexts) << unnamed;
        SaveSettings(table, folder.path());
        fs::rename(folder.path() / "table", folder.path() / "savc");
        SaveSettings(MappingTable{}, folder.path());

        std::vector<std::string> names = lookAlikes;
        names.insert(names.end(), {".savc.Fifo00", ".savc.Link00", "savc"});
        std::sort(names.begin(), names.end());
        EXPECT_EQ(NamesIn(folder.path()), names) << unnamed;
        for (const std::string& name : lookAlikes)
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
        system.Fail(Call::openUnnamed, EOPNOTSUPP, InjectedFailures::kEveryTime);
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
    int Renameat2(int oldFolder, const char* oldPath, int, const char*, unsigned) override {
        ::renameat(oldFolder, "foreign", oldFolder, oldPath);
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
            system.Fail(Call::openUnnamed, EOPNOTSUPP, InjectedFailures::kEveryTime);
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
    const std::vector<std::pair<Call, int>> cases = {{Call::openUnnamed, EOPNOTSUPP},
                                                     {Call::openUnnamed, EISDIR},
                                                     {Call::openUnnamed, EINVAL},
                                                     {Call::lookAtProc, ENOENT}};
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
    int Renameat2(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
                  unsigned flags) override {
        WriteBytes(fs::path("/proc/self/fd") / std::to_string(newFolder) / newPath, kOldFile);
        return InjectedFailures::Renameat2(oldFolder, oldPath, newFolder, newPath, flags);
    }
    int Linkat(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
               int flags) override {
        if (std::string_view(newPath) == "savc")
            WriteBytes(fs::path("/proc/self/fd") / std::to_string(newFolder) / newPath, kOldFile);
        return InjectedFailures::Linkat(oldFolder, oldPath, newFolder, newPath, flags);
    }
};

TEST(LeftoverTest, AFileThatAppearedMeanwhileIsNotReplaced) {
    for (const bool unnamed : {true, false}) {
        const TemporaryFolder folder;
        FileAppearsMeanwhile system;
        if (!unnamed)
            system.Fail(Call::openUnnamed, EOPNOTSUPP, InjectedFailures::kEveryTime);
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
    system.Fail(Call::openUnnamed, EOPNOTSUPP, InjectedFailures::kEveryTime);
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
    system.Fail(Call::openUnnamed, EOPNOTSUPP, InjectedFailures::kEveryTime);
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

// ---- A folder or a working directory that cannot be looked at ------------------------------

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
    const WorkingDirectory inFolder(folder.path());
    InjectedFailures system;
    system.Fail(Call::workingDirectory, ENOENT, InjectedFailures::kEveryTime);
    MappingTable table;
    EXPECT_THAT([&] { LoadSettings(table); },
                FailsWith("Cannot open file \"savc\". Too many levels of symbolic links"));
    EXPECT_THAT([&] { SaveSettings(table); },
                FailsWith("Cannot create file \"savc\". Too many levels of symbolic links"));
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

// A receiver hears of a file only where there is one, then of all sixteen lines.
TEST(LoadSettingsTest, AReceiverGetsSixteenLinesOfAFileAndNothingWithoutOne) {
    const TemporaryFolder folder;
    RecordingReceiver missing;
    EXPECT_FALSE(LoadSettings(missing, folder.path()));
    EXPECT_EQ(missing.calls, std::vector<std::string>{});

    fs::create_directory(folder.path() / "savc");
    RecordingReceiver aFolder;
    EXPECT_FALSE(LoadSettings(aFolder, folder.path()));
    EXPECT_EQ(aFolder.calls, std::vector<std::string>{});
    fs::remove(folder.path() / "savc");

    const std::string longLine = Repeated("0x3F, ", 30'000);
    WriteBytes(folder.path() / "savc", "7\r\n" + longLine + "\n\xCF\xF0\xE8");
    RecordingReceiver loaded;
    EXPECT_TRUE(LoadSettings(loaded, folder.path()));
    EXPECT_EQ(loaded.lines, Padded({"7", longLine, "\xD0\x9F\xD1\x80\xD0\xB8"}));
    EXPECT_EQ(std::count(loaded.calls.begin(), loaded.calls.end(), "end"), 16);
}

// A read that fails after the first piece fails the load with the same text for a receiver as
// for a table, which keeps its texts.
TEST(LoadSettingsTest, AReadThatFailsHalfwaySaysWhyAndLeavesTheTable) {
    const TemporaryFolder folder;
    WriteBytes(folder.path() / "savc", "1\r\n" + Repeated("a", 200'000) + "\r\n");
    const std::string message =
        WithPaths("Cannot open file \"PATH\". Input/output error", folder.path());
    InjectedFailures system;
    system.Fail(Call::read, EIO, 1, 1);
    RecordingReceiver receiver;
    EXPECT_THAT([&] { LoadSettings(receiver, folder.path()); }, FailsWith(message));
    EXPECT_EQ(receiver.lines, Texts{"1"});

    system.Fail(Call::read, EIO, 1, 1);
    MappingTable table;
    EXPECT_THAT(Loading(table, folder.path()), FailsWith(message));
    EXPECT_EQ(TextsOf(table), kDefaultTexts);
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
    explicit ClaimingFile(std::size_t firstLine) {
        content_ = std::string(firstLine, 'a') + Repeated("\r\n", 16);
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
    const auto noMoreFiles = [&] {
        for (const Call call : {Call::open, Call::openUnnamed, Call::create})
            system.Fail(call, EMFILE, InjectedFailures::kEveryTime);
    };
    noMoreFiles();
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
    bool throughLink;    // whether "savc" is a link to the file
    std::string outcome; // the save's error, PATH for the path of "savc"; "" when it succeeds
    int after = 0;       // calls of call that succeed before the one that fails
};

class InjectionTest : public testing::TestWithParam<InjectionCase> {};

// Whatever fails, the file is the old or the new one byte for byte, keeps its permission bits,
// and nothing is left beside it; a failure says why.
TEST_P(InjectionTest, EndsInTheRightTextWithTheFileOldOrNew) {
    const InjectionCase& c = GetParam();
    const TemporaryFolder folder;
    const fs::path file = folder.path() / (c.throughLink ? "table" : "savc");
    WriteBytes(file, kOldFile);
    fs::permissions(file, fs::perms(0640));
    if (c.throughLink)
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
    const std::vector<std::string> names = c.throughLink ? std::vector<std::string>{"savc", "table"}
                                                         : std::vector<std::string>{"savc"};
    EXPECT_EQ(NamesIn(folder.path()), names);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InjectionTest,
    testing::Values(
        InjectionCase{"FolderOpenEmfile", Call::openFolder, EMFILE, false,
                      "Cannot create file \"PATH\". Too many open files"},
        InjectionCase{"ReadlinkEio", Call::readLink, EIO, true, kCannotCreateEio},
        // The look at the folder that holds a link, for whether the link may be followed.
        InjectionCase{"FstatOfTheLinksFolderEio", Call::fstat, EIO, true, kCannotCreateEio},
        // What the system cannot look at counts as a file, and opening it works.
        InjectionCase{"LstatEio", Call::lstat, EIO, false, ""},
        InjectionCase{"OpenOfTheOldFileEio", Call::open, EIO, false, kCannotCreateEio},
        InjectionCase{"FstatOfTheOldFileEio", Call::fstat, EIO, false, kCannotCreateEio},
        InjectionCase{"AttributesOfTheOldFileEio", Call::listAttributes, EIO, false,
                      kCannotCreateEio},
        InjectionCase{"FolderOfTheLinksTargetEmfile", Call::openFolder, EMFILE, true,
                      "Cannot create file \"PATH\". Too many open files", 1},
        InjectionCase{"FstatOfTheNewFileEio", Call::fstat, EIO, false, kCannotCreateEio, 1},
        InjectionCase{"AttributesOfTheNewFileEio", Call::listAttributes, EIO, false,
                      kCannotCreateEio, 1},
        InjectionCase{"UnnamedFileEio", Call::openUnnamed, EIO, false, kCannotCreateEio},
        // Rewritten where it is, the file keeps its bits.
        InjectionCase{"UnnamedFileEacces", Call::openUnnamed, EACCES, false, ""},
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
    kCaseName);

// Where the save makes a new file, each call that can fail on the way.
TEST(InjectionTest, ANewFileAppearsWholeOrNotAtAll) {
    const struct {
        Call call;
        int error;
        std::string outcome;
    } cases[] = {
        {Call::openUnnamed, EIO, "I/O error 5"},
        {Call::openUnnamed, EACCES, "File access denied"},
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

// ---- Rewriting in place when the system fails --------------------------------------------------

struct InPlaceCase {
    const char* name;
    std::vector<std::pair<Call, int>> failures; // each fails every time
    std::string outcome;                        // PATH for the path of "savc"; "" for success
    bool grows = false;                         // whether the new file is longer than the old one
    std::optional<std::size_t> writeBudget = std::nullopt; // bytes written before the disk is full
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
    const std::string oldFile = c.grows ? std::string(kShortOldFile) : kLongOldFile;
    const std::string outcome = WithPaths(c.outcome, folder.path());
    {
        InjectedFailures system;
        for (const auto& [call, number] : c.failures)
            system.Fail(call, number, InjectedFailures::kEveryTime);
        if (c.writeBudget)
            system.LimitWrites(*c.writeBudget);
        ExpectDefaultSaveEndsIn(outcome, folder.path());
    }
    EXPECT_EQ(ReadBytes(file), outcome.empty() ? std::string(kDefaultFile) : oldFile);
    EXPECT_EQ(PermissionsOf(file), fs::perms(0640));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

const std::vector<std::pair<Call, int>> kReadOnlyFolder = {{Call::openUnnamed, EACCES},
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
                    {{Call::openUnnamed, EOPNOTSUPP}, {Call::create, EACCES}},
                    ""},
        InPlaceCase{"StickyFolder", {{Call::rename, EPERM}}, ""},
        InPlaceCase{"ReadOnlyFileSystem",
                    {{Call::openUnnamed, EROFS}, {Call::create, EROFS}, {Call::open, EROFS}},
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
    kCaseName);

} // namespace
} // namespace bitremap
