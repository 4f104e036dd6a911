// SPDX-License-Identifier: MIT
// Loading and saving "savc" on disk: the round trip, the folder it is in, permission bits,
// symbolic links and the rule for links in folders that everyone may write, the same file kept
// through a save, descriptors, files that are no regular files, and what an ordinary user may do.

#include "settings/settings.h"
#include "tests/support/files.h"
#include "tests/support/injected_failures.h"
#include "tests/support/other_user.h"
#include "tests/support/settings_checks.h"
#include "tests/support/settings_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ios>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bitremap {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
// So that GoogleTest, which looks for it beside each case's type, shows a case by its name.
using bitremap::PrintTo;

// ---- Loading and saving ---------------------------------------------------------------------

struct RoundTripCase {
    const char* name;
    std::optional<std::string> file; // no file at all when empty
    // Case lists may be shorter than the table: the test passes them through Padded for both the
    // loaded entries and the saved lines, so a case names just the leading entries that matter to
    // it.
    Texts texts;                     // the entries after loading
};

class LoadThenSaveTest : public testing::TestWithParam<RoundTripCase> {};

// As at a start and the close that follows: load into the defaults, then save.
TEST_P(LoadThenSaveTest, LoadsTheEntriesAndSavesThemAsCrLfLines) {
    const RoundTripCase& c = GetParam();
    const TemporaryFolder folder;
    if (c.file)
        WriteBytes(folder.path() / "savc", *c.file);

    // The table starts with the defaults because the outcome depends on them: without a file the
    // load leaves them standing (NoFile), while a file of no bytes empties the entries
    // (EmptyFile). A load that mixed up the two would fail one of these cases.
    MappingTable table;
    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table), Padded(c.texts));

    SaveSettings(table, folder.path());
    // The expected bytes come from the entries and not from the file that was read, so a file with
    // LF alone, CR alone or more than sixteen lines comes out in the same form: one CR LF line for
    // each entry.
    EXPECT_EQ(ReadBytes(folder.path() / "savc"), CrLfLines(Padded(c.texts)));
    // Exactly one name may remain, which also rules out a helper file left beside "savc" by the
    // save.
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

// Serves as a line of the file and as the expected text, to show that a long run of digits is kept
// as text and neither shortened nor read as a number.
const std::string kFortyDigits = "1234567890123456789012345678901234567890";

// In LfCrEndsTwoLines, "5\n\r6\r\n" gives "5" ended by LF, an empty line ended by the lone CR,
// then "6". TwentyLines has four lines too many, which are dropped. A zero byte at the start of
// the third line ends the reading, so just "0" and "1" remain. That literal is in two parts
// because "\0" followed by the digit 2 would be read as one octal escape, and the s suffix keeps
// the zero byte in the string. The last case decodes its lines one by one, since both spellings
// give the same text.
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
    kCaseName);

TEST(SaveSettingsTest, WritesTheDefaultTableAsFortyEightBytes) {
    const TemporaryFolder folder;
    SaveSettings(MappingTable{}, folder.path());
    const std::string saved = ReadBytes(folder.path() / "savc");
    // Sixteen entries of one digit, each followed by CR and LF: 16 × 3 = 48 bytes.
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
    // Forty lines of twelve bytes are 480 bytes, ten times the 48 of the new file. Were the new
    // bytes just written over the start, 432 old ones would still follow them.
    WriteBytes(folder.path() / "savc", Repeated("9999999999\r\n", 40));
    SaveSettings(MappingTable{}, folder.path());
    EXPECT_EQ(ReadBytes(folder.path() / "savc"), kDefaultFile);
}

TEST(SaveSettingsTest, EveryTextComesBackWholeAtTheNextLoad) {
    const TemporaryFolder folder;
    Texts texts = kDefaultTexts;
    texts[0] = Repeated("0123456789", 300'000); // longer than any piece the file is read in
    // An empty entry still needs a line of its own; without it the twelve entries after it would
    // each move up by one.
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
        // An older file is there first, so a save that gave up on the text would leave bytes that
        // differ from the expected ones.
        WriteBytes(folder.path() / "savc", kOldFile);
        Texts texts = kDefaultTexts;
        texts[line] = c.text;
        EXPECT_NO_THROW(SaveSettings(TableOf(texts), folder.path())) << line;
        // The neighbours of the changed line keep their default texts, so the comparison also
        // shows whether the break spilled over into another entry.
        Texts saved = kDefaultTexts;
        saved[line] = c.saved;
        EXPECT_EQ(ReadBytes(folder.path() / "savc"), CrLfLines(saved)) << line;
        MappingTable loaded;
        LoadSettings(loaded, folder.path());
        EXPECT_EQ(TextsOf(loaded), saved) << line;
    }
}

// CR LF counts as one break and becomes one space, while a CR without an LF right after it stands
// alone. So "a\n\rb" gets two spaces, and in "\r\r\n" the first CR gives one and the pair after it
// another. In the long line, CR LF gives one space and the zero, LF and CR give three. The s
// suffix is needed wherever a zero byte occurs, as a plain literal would end there when made into
// a string.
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
    kCaseName);

// ---- The folder of the file ---------------------------------------------------------------

TEST(SettingsFolderTest, AFolderNamedSavcIsNoFileAndCannotBeSavedOver) {
    const TemporaryFolder folder;
    fs::create_directory(folder.path() / "savc");
    // Texts other than the defaults, so that a load which reset or emptied the table would be
    // noticed.
    const Texts texts = Padded({"a", "b"});
    MappingTable table = TableOf(texts);

    // For a load, a folder by this name counts like a missing file: no error, and the entries stay
    // as they are. The save is the one to report it.
    LoadSettings(table, folder.path());
    EXPECT_EQ(TextsOf(table), texts);
    EXPECT_THAT(Saving(table, folder.path()), FailsWith("File access denied"));
    // A second try must end the same way, so the first may leave nothing behind that changes the
    // answer.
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
        const WorkingDirectory inFirst(first.path());
        LoadSettings(table);
    }
    EXPECT_EQ(TextsOf(table), Padded({"from first"}));
    {
        const WorkingDirectory inSecond(second.path());
        // There is no "savc" in the second folder yet, so this load must keep the defaults.
        // Finding "from first" here would mean that the folder of the earlier load was still in
        // use.
        MappingTable defaults;
        LoadSettings(defaults);
        EXPECT_EQ(TextsOf(defaults), kDefaultTexts);
        // The table read in the first folder is saved while the second is the working directory,
        // so the file's place is worked out at each call and does not travel with the table.
        SaveSettings(table);
    }
    EXPECT_EQ(ReadBytes(second.path() / "savc"), CrLfLines(Padded({"from first"})));
    EXPECT_EQ(ReadBytes(first.path() / "savc"), CrLfLines(Padded({"from first"})));
}

TEST(SettingsFolderTest, MessagesNameTheFileInTheWorkingDirectory) {
    const TemporaryFolder folder;
    fs::create_symlink("savc", folder.path() / "savc"); // a link to itself cannot be opened
    const WorkingDirectory inFolder(folder.path());
    MappingTable table;
    // The calls give no folder, yet the message must hold the same path that SettingsPath gives
    // for the folder's full name. The words after the quoted path are the system's text for ELOOP.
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
    // Two different failures share one message: in the first the folder does not exist (ENOENT),
    // in the second a regular file stands where a folder is needed (ENOTDIR).
    EXPECT_THAT(Saving(MappingTable{}, folder.path() / "missing"), FailsWith("Invalid filename"));
    EXPECT_THAT(Saving(MappingTable{}, folder.path() / "file"), FailsWith("Invalid filename"));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"file"});

    MappingTable table = TableOf(Padded({"kept"}));
    // A load does not mind the missing folder: it is the same to it as a missing file, and the
    // table keeps its texts.
    LoadSettings(table, folder.path() / "missing");
    EXPECT_EQ(TextsOf(table), Padded({"kept"}));
}

// ---- Permission bits and links --------------------------------------------------------------

TEST(SaveSettingsTest, KeepsTheFilesPermissionBits) {
    // None of these modes is 0644, which a new file gets under the common umask 022, so bits
    // carried over from the old file can be told from those of a fresh one.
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
    // A new file asks for 0666 and the umask takes bits away: with 027, 0666 & ~027 is 0640. The
    // mask of 0 shows that the save itself takes nothing off.
    const std::pair<mode_t, fs::perms> cases[] = {{022, fs::perms(0644)},
                                                  {027, fs::perms(0640)},
                                                  {077, fs::perms(0600)},
                                                  {0, fs::perms(0666)}};
    for (const auto& [mask, mode] : cases) {
        const TemporaryFolder folder;
        // The umask belongs to the whole process, so the old one is put back right after the save,
        // before the checks and the next round's folder.
        const mode_t oldMask = ::umask(mask);
        SaveSettings(MappingTable{}, folder.path());
        ::umask(oldMask);
        // The mask is printed in octal, as it is written in the table of cases.
        EXPECT_EQ(PermissionsOf(folder.path() / "savc"), mode) << std::oct << mask;
    }
}

TEST(SaveSettingsTest, TheAdministratorsSaveKeepsTheOwnerAndGroupOfTheFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the administrator may give a file to another user";
    const TemporaryFolder folder;
    const fs::path file = folder.path() / "savc";
    WriteBytes(file, kOldFile);
    // The file must belong to someone other than the administrator who saves. A new file made by
    // that save would start with owner 0, so the checks below fail unless the old owner and group
    // are handed on.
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
    // The target is relative, and such a target is looked up from the folder that holds the link,
    // not from the working directory, which this test leaves as it is.
    fs::create_symlink("data/table", folder.path() / "savc");

    MappingTable table;
    LoadSettings(table, folder.path());
    // Entry 15 comes from the last line of the old file, so finding it shows that the target was
    // read to its end.
    EXPECT_EQ(TextsOf(table)[15], "old h2");
    SaveSettings(MappingTable{}, folder.path());

    EXPECT_TRUE(fs::is_symlink(folder.path() / "savc"));
    EXPECT_EQ(fs::read_symlink(folder.path() / "savc"), "data/table");
    EXPECT_EQ(ReadBytes(folder.path() / "data" / "table"), kDefaultFile);
    EXPECT_EQ(PermissionsOf(folder.path() / "data" / "table"), fs::perms(0640));
    // The names in both folders are checked, since a helper file could have been left beside the
    // link as well as beside its target.
    EXPECT_EQ(NamesIn(folder.path()), (std::vector<std::string>{"data", "savc"}));
    EXPECT_EQ(NamesIn(folder.path() / "data"), std::vector<std::string>{"table"});
}

TEST(SymbolicLinkTest, SaveCreatesTheMissingFileALinkLeadsTo) {
    const TemporaryFolder folder;
    const TemporaryFolder elsewhere;
    // Two links in a row, the first relative and the second absolute into another folder. The file
    // at the end does not exist, so the load below keeps the table, and the save has to create it
    // there while both links stay.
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
    // A single name may have at most 255 bytes on common Linux file systems, so the long target is
    // put together from two folders and a file name.
    const std::string longName(100, 'n');
    fs::create_directories(folder.path() / longName / longName);
    const fs::path target = fs::path(longName) / longName / (longName + "table");
    // Three times 100 letters, two slashes and the five letters of "table" make 307.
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
    // The links are made from the far end, each leading to the one made before it. For three
    // links: link2 → table, link1 → link2, and after the loop savc → link1. For one link the loop
    // does not run and "savc" leads straight to the table. "savc" itself counts as one of the
    // links.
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
    // Linux follows at most 40 links while it resolves one path and answers a 41st with ELOOP. The
    // settings must stop at the same number, both when loading and when saving.
    MakeLinkChain(followed.path(), 40);
    MappingTable table;
    LoadSettings(table, followed.path());
    EXPECT_EQ(TextsOf(table)[0], "old a1");
    EXPECT_NO_THROW(SaveSettings(MappingTable{}, followed.path()));
    EXPECT_EQ(ReadBytes(followed.path() / "table"), kDefaultFile);
    EXPECT_TRUE(fs::is_symlink(followed.path() / "savc"));

    const TemporaryFolder tooMany;
    WriteBytes(tooMany.path() / "table", kOldFile);
    MakeLinkChain(tooMany.path(), 41);
    const std::string loop = "\". Too many levels of symbolic links";
    EXPECT_THAT(Loading(table, tooMany.path()),
                FailsWith(WithPaths("Cannot open file \"PATH" + loop, tooMany.path())));
    EXPECT_THAT(Saving(MappingTable{}, tooMany.path()),
                FailsWith(WithPaths("Cannot create file \"PATH" + loop, tooMany.path())));
    // The refused save must not have reached the file at the end of the chain.
    EXPECT_EQ(ReadBytes(tooMany.path() / "table"), kOldFile);
}

// Links of the given names count as another user's: what a link planted by someone else looks like.
class OthersLinks : public InjectedFailures {
public:
    // One made-up user id plays both parts: the owner reported for the named links, and, through
    // PretendUser, the user who follows them. The two have to be equal for the case in which the
    // link's owner is the one who follows it.
    static constexpr uid_t kOther = 4242;

    explicit OthersLinks(std::vector<std::string> names) : names_(std::move(names)) {}

    // The base class answers first, so failures set on it still count, and just the owner in a
    // successful answer is changed. This works for a call that looks at the link itself; one that
    // follows it gets the target's type and passes unchanged. The path is compared as given: "hop"
    // matches when it is looked up by that name in its folder, a longer path that ends in it does
    // not.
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
    fs::perms sharedMode; // of the folder that holds the link "savc" or "hop"
    bool chain;           // "savc" → shared/hop → table, rather than savc → table
    bool othersLink;      // whether the link in the shared folder is another's
    bool followerIsOther; // whether the user who follows it is that other one
    bool followed;
};

class LinkRuleTest : public testing::TestWithParam<LinkRuleCase> {};

// Anyone may plant a link in /tmp: the kernel's protected_symlinks rule, whatever the system's
// setting, follows it only for its owner or where it belongs to the folder's owner.
TEST_P(LinkRuleTest, FollowsALinkInAStickyFolderThatEveryoneWritesOnlyForItsOwnerOrTheFolders) {
    const LinkRuleCase& c = GetParam();
    const TemporaryFolder folder;
    const TemporaryFolder elsewhere;
    // Without a chain the settings' own folder plays the shared one and the link in it is "savc";
    // with a chain it is a subfolder that holds "hop".
    const fs::path shared = c.chain ? folder.path() / "shared" : folder.path();
    // Does nothing when the folder is already there, as it is without a chain.
    fs::create_directories(shared);
    WriteBytes(elsewhere.path() / "table", kOldFile);
    const std::string linkName = c.chain ? "hop" : "savc";
    fs::create_symlink(elsewhere.path() / "table", shared / linkName);
    if (c.chain)
        fs::create_symlink("shared/hop", folder.path() / "savc");
    // The mode is set by a call of its own because the umask would take bits off at creation. In a
    // chain just the subfolder gets it, so "savc" lies outside the shared folder and "hop" is the
    // link that the rule judges.
    fs::permissions(shared, c.sharedMode);
    const fs::path missing = elsewhere.path() / "missing";

    // With an empty list every link keeps its real owner, which is the user who runs the test and
    // also owns the folder.
    OthersLinks system(c.othersLink ? std::vector<std::string>{linkName}
                                    : std::vector<std::string>{});
    // Now the follower differs from the folder's owner. With a link left to its real owner this
    // tests the second half of the rule: the link belongs to the folder's owner, and so anyone may
    // follow it.
    if (c.followerIsOther)
        system.PretendUser(OthersLinks::kOther);
    MappingTable table = TableOf(Padded({"kept"}));
    if (c.followed) {
        LoadSettings(table, folder.path());
        EXPECT_EQ(TextsOf(table)[0], "old a1");
        SaveSettings(MappingTable{}, folder.path());
        EXPECT_EQ(ReadBytes(elsewhere.path() / "table"), kDefaultFile);
        EXPECT_TRUE(fs::is_symlink(shared / linkName));
        return;
    }
    const std::string why = "\". Permission denied";
    // The message names "savc" even when the link that was refused is "hop" further on.
    EXPECT_THAT(Loading(table, folder.path()),
                FailsWith("Cannot open file \"" + SettingsPath(folder.path()) + why));
    EXPECT_EQ(TextsOf(table), Padded({"kept"}));
    EXPECT_THAT(Saving(table, folder.path()),
                FailsWith("Cannot create file \"" + SettingsPath(folder.path()) + why));
    EXPECT_EQ(ReadBytes(elsewhere.path() / "table"), kOldFile);
    // A dangling link makes nothing where it leads.
    fs::remove(shared / linkName);
    // The same link is made again, now leading to a name that does not exist. The save must refuse
    // it too, or it would create a file at a place chosen by the link's owner.
    fs::create_symlink(missing, shared / linkName);
    EXPECT_THAT(Saving(table, folder.path()),
                FailsWith("Cannot create file \"" + SettingsPath(folder.path()) + why));
    EXPECT_EQ(NamesIn(elsewhere.path()), std::vector<std::string>{"table"});
    EXPECT_EQ(NamesIn(shared), std::vector<std::string>{linkName});
}

// The rule needs both the sticky bit (01000) and write permission for everyone (0002) on the
// folder. 01777 has both, 01775 lacks the second and 0777 the first, so in the latter two even
// another user's link is followed. Where both are set, a link of user 4242 is refused to the
// test's own user, who also owns the folder, but is followed for 4242.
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
    kCaseName);

// A link to a folder is judged as a link to the file: "savc" → d/table, with d another user's
// link to a folder of mine, and the path of the settings' folder itself going through d.
TEST(LinkRuleTest, AnotherUsersLinkToAFolderOnTheWayIsNotFollowed) {
    const TemporaryFolder folder;
    const TemporaryFolder elsewhere;
    WriteBytes(elsewhere.path() / "table", kOldFile);
    fs::create_directory_symlink(elsewhere.path(), folder.path() / "d");
    // "savc" is an own link and passes the rule, but its target goes through "d", so a check of
    // the last link alone would miss the one that matters.
    fs::create_symlink("d/table", folder.path() / "savc");
    fs::permissions(folder.path(), fs::perms(01777));
    // Not used by name again: it takes effect by being there, so it has to live until the last
    // load or save of the test.
    const OthersLinks system({"d"});
    const std::string why = "\". Permission denied";

    MappingTable table = TableOf(Padded({"kept"}));
    EXPECT_THAT(Loading(table, folder.path()),
                FailsWith("Cannot open file \"" + SettingsPath(folder.path()) + why));
    EXPECT_THAT(Saving(table, folder.path()),
                FailsWith("Cannot create file \"" + SettingsPath(folder.path()) + why));
    // Here the folder handed in is itself reached through "d". Were the link followed, a new
    // "savc" would appear in the other folder, which the list of names at the end rules out.
    EXPECT_THAT(Saving(table, folder.path() / "d"),
                FailsWith("Cannot create file \"" + SettingsPath(folder.path() / "d") + why));
    EXPECT_EQ(TextsOf(table), Padded({"kept"}));
    EXPECT_EQ(ReadBytes(elsewhere.path() / "table"), kOldFile);
    EXPECT_EQ(NamesIn(elsewhere.path()), std::vector<std::string>{"table"});
}

// ---- The same file after a save -------------------------------------------------------------

// Another name of the same file, or extended attributes (an access control list among them),
// would be lost to a new file put in the old one's place.
enum class Sameness { hardLink, attribute };

struct SameFileCase {
    const char* name;
    // Decides which trait of the old file the test sets up and then looks for after the save.
    Sameness kept;
    std::optional<std::pair<Call, int>> failure; // every time
    std::string outcome;                         // PATH for the path of "savc"; "" for success
};

class SameFileTest : public testing::TestWithParam<SameFileCase> {};

TEST_P(SameFileTest, IsRewrittenWhereItIsOrKeepsItsOldBytes) {
    const SameFileCase& c = GetParam();
    const TemporaryFolder folder;
    // The checks below count on the mode 0640 that this helper leaves on the file, as nothing else
    // here sets it.
    const fs::path file = WriteLongOldFile(folder.path());
    const std::string& oldFile = kLongOldFile;
    if (c.kept == Sameness::hardLink)
        fs::create_hard_link(file, folder.path() / "copy");
    else if (::setxattr(file.c_str(), "user.origin", "board-a", 7, 0) != 0)
        GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    struct stat before {};
    // The inode number and link count are noted before the save, as they tell a file rewritten in
    // place from a new one put under the same name.
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    const std::string outcome = WithPaths(c.outcome, folder.path());
    {
        // The failures last until the end of this block, so the reading and checking after it meet
        // the system as it is.
        InjectedFailures system;
        if (c.failure)
            system.Fail(c.failure->first, c.failure->second, InjectedFailures::kEveryTime);
        ExpectDefaultSaveEndsIn(outcome, folder.path());
    }
    // An empty outcome stands for success and the default bytes. With an error the file must hold
    // its old bytes whole: under either name there is no other copy to fall back on.
    const std::string expected = outcome.empty() ? std::string(kDefaultFile) : oldFile;
    EXPECT_EQ(ReadBytes(file), expected);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // A new file renamed over "savc" would have another inode, and the number of its links would
    // be 1 while the other name kept the old bytes.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(PermissionsOf(file), fs::perms(0640));
    if (c.kept == Sameness::hardLink) {
        EXPECT_EQ(ReadBytes(folder.path() / "copy"), expected);
        EXPECT_EQ(NamesIn(folder.path()), (std::vector<std::string>{"copy", "savc"}));
    } else {
        // The attribute was stored as seven bytes without a closing zero, and getxattr adds none.
        // The zeroed buffer supplies it, so that the value can be compared as a string.
        char value[16] = {};
        EXPECT_EQ(::getxattr(file.c_str(), "user.origin", value, sizeof value), 7);
        EXPECT_STREQ(value, "board-a");
        EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SameFileTest,
    testing::Values(SameFileCase{"HardLink", Sameness::hardLink, std::nullopt, ""},
                    SameFileCase{"Attribute", Sameness::attribute, std::nullopt, ""},
                    SameFileCase{"AttributeOnAFullDisk", Sameness::attribute,
                                 std::pair{Call::write, ENOSPC}, "Stream write error"},
                    SameFileCase{"HardLinkWriteEio", Sameness::hardLink,
                                 std::pair{Call::write, EIO}, "Stream write error"}),
    kCaseName);

// ---- Descriptors ------------------------------------------------------------------------------

TEST(DescriptorTest, NoneIsLeftOpenAfterManySavesAndLoadsNorAfterFailedOnes) {
    const TemporaryFolder folder;
    // Counted once the folder exists, so that anything opened up to here belongs to the starting
    // number.
    const std::size_t descriptors = OpenDescriptorCount();
    // Every round saves a different text, so a load that found the file of an earlier round would
    // fail at once.
    for (int save = 0; save < 200; ++save) {
        SaveSettings(TableOf(Padded({std::to_string(save)})), folder.path());
        MappingTable table;
        LoadSettings(table, folder.path());
        ASSERT_EQ(TextsOf(table), Padded({std::to_string(save)}));
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);

    // Round n makes entry n % 10 fail, so each of the ten calls fails in ten of the hundred
    // rounds; round 13, for instance, takes fchmod.
    const Call failing[] = {Call::write,    Call::fsync, Call::rename, Call::fchmod,
                            Call::read,     Call::link,  Call::fstat,  Call::listAttributes,
                            Call::readLink, Call::random};
    for (int save = 0; save < 100; ++save) {
        InjectedFailures system;
        system.Fail(failing[save % std::size(failing)], EIO, InjectedFailures::kEveryTime);
        // Creating is refused as well, with the error a read-only folder gives, so these rounds
        // cannot take the usual way of making a new file.
        system.Fail(Call::create, EACCES, InjectedFailures::kEveryTime);
        MappingTable table;
        // SettingsError is the one exception expected here; another type would end the test as a
        // failure. When the load throws, the save of that round is skipped, and the descriptors
        // are counted after all rounds in either case.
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
    // The real standard input is kept under another number. Once 0 is closed it is the lowest free
    // descriptor, and that is the one the next open gets, so code that took 0 for "nothing open"
    // would fail here.
    const int standardInput = ::dup(0);
    ::close(0);
    MappingTable table;
    EXPECT_NO_THROW({
        LoadSettings(table, folder.path());
        SaveSettings(TableOf(Padded({"new"})), folder.path());
    });
    // Has to be asked before dup2 puts the standard input back on 0. F_GETFD fails for a
    // descriptor that is not open, which is the wanted answer: the load and the save closed what
    // they had opened.
    const bool zeroWasFree = ::fcntl(0, F_GETFD) < 0;
    ::dup2(standardInput, 0);
    ::close(standardInput);
    EXPECT_TRUE(zeroWasFree) << "descriptor 0 was left open";
    EXPECT_EQ(TextsOf(table)[15], "old h2");
    EXPECT_EQ(ReadBytes(folder.path() / "savc"), CrLfLines(Padded({"new"})));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

// ---- Files that are no regular files ---------------------------------------------------------

// Should a load open a named pipe and wait there for a writer, writes nothing to it after a while,
// so that the test fails instead of hanging.
class PipeWatchdog {
public:
    explicit PipeWatchdog(fs::path pipe) : pipe_(std::move(pipe)) {
        // Started in the body, when the mutex, the condition and the flag that the thread uses
        // through "this" have all been constructed.
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            // False means that the ten seconds passed without finished_ being set. Opening the
            // pipe for writing then releases a reader stuck in its own open, and closing it at
            // once gives that reader the end of the file. With O_NONBLOCK the open fails when
            // nobody is reading, so the watchdog itself cannot hang there.
            if (!done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; }))
                ::close(::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK));
        });
    }
    ~PipeWatchdog() {
        {
            // The flag is set under the mutex so that the change cannot fall between the thread's
            // look at it and its going to sleep, where the notification would be lost. The lock is
            // released before notifying, and the join makes sure the thread has ended before the
            // members it uses are destroyed.
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }
    // The thread holds a pointer to this very object, so a copy would not be the one it watches.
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
    // Copies at most one character less than the array holds and adds no zero itself; the closing
    // zero is there because the address was zeroed at the start.
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    // It is bind that makes the socket file. Closing the descriptor afterwards does not remove it,
    // so the file stays with nobody listening.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot make a socket");
    ::close(listener);
}

struct OddFileCase {
    const char* name;
    fs::file_type type;
    bool throughLink; // whether "savc" is a link to it
};

class OddFileTest : public testing::TestWithParam<OddFileCase> {};

// Nothing waits: the load says the file cannot be opened and the entries keep their texts, and
// the save fails, leaving it there.
TEST_P(OddFileTest, CannotBeOpenedAndIsLeftAlone) {
    const OddFileCase& c = GetParam();
    const TemporaryFolder folder;
    // The file under test is "savc" itself or, in the cases with a link, "odd" beside it.
    const fs::path odd = folder.path() / (c.throughLink ? "odd" : "savc");
    if (c.type == fs::file_type::fifo) {
        ASSERT_EQ(::mkfifo(odd.c_str(), 0666), 0);
    } else if (c.type == fs::file_type::socket) {
        MakeSocket(odd);
    } else if (::mknod(odd.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) != 0) {
        GTEST_SKIP() << "cannot make a device here: " << std::strerror(errno);
    }
    if (c.throughLink)
        fs::create_symlink("odd", folder.path() / "savc");
    // Starts after the file is made and lives to the end of the test, so it covers both the load
    // and the save.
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
    // symlink_status looks at the file itself, so one that had been replaced by a regular file or
    // by a link would show here.
    EXPECT_EQ(fs::symlink_status(odd).type(), c.type);
    EXPECT_EQ(NamesIn(folder.path()).size(), c.throughLink ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, OddFileTest,
                         testing::Values(OddFileCase{"NamedPipe", fs::file_type::fifo, false},
                                         OddFileCase{"LinkToANamedPipe", fs::file_type::fifo, true},
                                         OddFileCase{"Socket", fs::file_type::socket, false},
                                         OddFileCase{"Device", fs::file_type::character, false},
                                         OddFileCase{"LinkToADevice", fs::file_type::character,
                                                     true}),
                         kCaseName);

// A named pipe put in the place of "savc" after the look at it is not read either.
TEST(OddFileRaceTest, APipeThatTookThePlaceOfTheFileAfterTheLookIsNotRead) {
    const TemporaryFolder folder;
    ASSERT_EQ(::mkfifo((folder.path() / "savc").c_str(), 0666), 0);
    const PipeWatchdog watchdog(folder.path() / "savc");
    InjectedFailures system;
    // With lstat failing, the load learns nothing from its look at the path and goes on to open
    // it. That is the state after a swap: the pipe can be recognised only once it is open, and
    // opening it must not wait for a writer.
    system.Fail(Call::lstat, EIO, InjectedFailures::kEveryTime);
    MappingTable table = TableOf(Padded({"kept"}));
    EXPECT_THAT(
        Loading(table, folder.path()),
        FailsWith(WithPaths("Cannot open file \"PATH\". Not a regular file", folder.path())));
    EXPECT_EQ(TextsOf(table), Padded({"kept"}));
}

// ---- Permissions, for a user that permission bits bind ----------------------------------------

struct PermissionCase {
    const char* name;
    const char* action;                // "load" or "save"
    // 0555 lets no new name into the folder, though the files in it can still be reached and
    // opened.
    fs::perms folderMode;              //
    std::optional<fs::perms> fileMode; // no file when empty
    std::string error;                 // PATH stands for the file's full path
};

class PermissionTest : public testing::TestWithParam<PermissionCase> {};

TEST_P(PermissionTest, FailsAndLeavesTheFileAsItWas) {
    const PermissionCase& c = GetParam();
    // Root is not bound by permission bits, so the load or save runs in a separate process started
    // through this prefix, which makes it an ordinary user where needed. Without a value there is
    // no such user to be had.
    const std::optional<std::string> prefix = OrdinaryUserPrefix();
    if (!prefix)
        GTEST_SKIP() << "runs as root and cannot become nobody with setpriv, so permission bits "
                        "cannot be tested here";
    const TemporaryFolder folder;
    const fs::path file = folder.path() / "savc";
    if (c.fileMode) {
        WriteBytes(file, kOldFile);
        GiveToOrdinaryUser(file);
        fs::permissions(file, *c.fileMode);
    }
    GiveToOrdinaryUser(folder.path());
    // The folder gets its mode last: once it is 0555, an ordinary user running the test could not
    // put the file into it.
    fs::permissions(folder.path(), c.folderMode);

    const ProbeResult result = RunProbe(*prefix, {c.action, folder.path().string()});

    EXPECT_EQ(result.output, WithPaths(c.error, folder.path()));
    EXPECT_EQ(result.exitCode, 1);
    // The folder is made writable again before the checks, since its owner needs that to remove
    // what is in it.
    fs::permissions(folder.path(), fs::perms(0755));
    if (c.fileMode) {
        // Compared before the next step adds read permission to the file.
        EXPECT_EQ(PermissionsOf(file), *c.fileMode);
        // Lets a test run by an ordinary user read back an unreadable file of its own.
        fs::permissions(file, fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(ReadBytes(file), kOldFile);
        EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
    } else {
        EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{});
    }
}

// With 0200 the owner may write the file but not read it. ReadOnlyFile shows that a file without
// write permission is respected even where the folder would let a new one take its place. In the
// last case folder and file both refuse, and the message about the file is the one reported; "File
// access denied" is for a folder that has no file.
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
    kCaseName);

// ---- Rewriting in place, where no new file can be made or take the old one's place ----------

// A writable "savc" in a folder that takes no new file, as its owner sees it.
TEST(InPlaceTest, AWritableFileInAReadOnlyFolderIsRewrittenWhereItIs) {
    const std::optional<std::string> prefix = OrdinaryUserPrefix();
    if (!prefix)
        GTEST_SKIP() << "runs as root and cannot become nobody with setpriv";
    const TemporaryFolder folder;
    const fs::path file = folder.path() / "savc";
    // The old file gets 260 bytes more than kOldFile, so the rewrite must also cut it to the new
    // length; otherwise part of the old text would follow the 48 new bytes.
    WriteBytes(file, std::string(kOldFile) + Repeated("longer than the new file\r\n", 10));
    GiveToOrdinaryUser(file);
    fs::permissions(file, fs::perms(0604));
    GiveToOrdinaryUser(folder.path());
    fs::permissions(folder.path(), fs::perms(0555));

    const ProbeResult result = RunProbe(*prefix, {"save", folder.path().string()});

    // No output and exit code 0 are the probe's report of success.
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exitCode, 0);
    fs::permissions(folder.path(), fs::perms(0755));
    EXPECT_EQ(ReadBytes(file), kDefaultFile);
    EXPECT_EQ(PermissionsOf(file), fs::perms(0604));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

// In a sticky folder such as /tmp only a file's owner may replace it, though others may write it.
TEST(InPlaceTest, AnotherUsersWritableFileInAStickyFolderIsRewrittenWhereItIs) {
    const std::optional<std::string> prefix = OrdinaryUserPrefix();
    // Both are needed: root to own the file, and the prefix to save as somebody else.
    if (!prefix || ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file to another user than the one who saves";
    const TemporaryFolder folder;
    const fs::path file = folder.path() / "savc";
    // Written by root and not given away, in contrast to the tests above, so the user who saves is
    // not its owner.
    WriteBytes(file, kOldFile);
    fs::permissions(file, fs::perms(0666));
    // This folder does take new files from everyone, but the sticky bit forbids renaming one over
    // a file of another owner. So the attempt can fail at the last step, unlike in the read-only
    // folder, and the save still has to succeed.
    fs::permissions(folder.path(), fs::perms(01777));

    const ProbeResult result = RunProbe(*prefix, {"save", folder.path().string()});

    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadBytes(file), kDefaultFile);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Still root's: a new file in its place would belong to the user who saved.
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(PermissionsOf(file), fs::perms(0666));
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"savc"});
}

} // namespace
} // namespace bitremap
