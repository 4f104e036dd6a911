// SPDX-License-Identifier: MIT
// The settings file in places that others can change and in files that hold more than their
// bytes: links another user planted in a folder such as /tmp, names that look like a save's own,
// hard links, ACLs and extended attributes, another owner, and a file that claims to be huge.
// Root plays the other user by becoming "nobody"; a case that needs what this machine lacks is
// skipped and says why.

#include "settings/settings.h"
#include "tests/support/files.h"
#include "tests/support/other_user.h"
#include "tests/support/settings_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bitremap {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kEntryCount = 16;

// The table's sixteen texts, a1 … h1 then a2 … h2; a long text prints shortened, so that a
// failure shows the table and not seventy thousand letters.
struct Entries {
    std::vector<std::string> texts;

    friend bool operator==(const Entries&, const Entries&) = default;
};

void PrintTo(const Entries& entries, std::ostream* out) {
    constexpr std::size_t kShown = 24;
    *out << "{";
    for (std::size_t line = 0; line < entries.texts.size(); ++line) {
        const std::string& text = entries.texts[line];
        *out << (line == 0 ? "" : ", ") << testing::PrintToString(text.substr(0, kShown));
        if (text.size() > kShown)
            *out << "… (" << text.size() << " bytes)";
    }
    *out << "}";
}

Entries EntriesOf(const MappingTable& table) {
    Entries entries;
    for (std::size_t line = 0; line < kEntryCount; ++line)
        entries.texts.push_back(table.entry(line));
    return entries;
}

// texts followed by empty ones up to sixteen.
Entries Padded(std::vector<std::string> texts) {
    texts.resize(kEntryCount);
    return {std::move(texts)};
}

const Entries kDefaultEntries = EntriesOf(MappingTable{});
const Entries kOldEntries = {{"old a1", "old b1", "old c1", "old d1", "old e1", "old f1", "old g1",
                              "old h1", "old a2", "old b2", "old c2", "old d2", "old e2", "old f2",
                              "old g2", "old h2"}};

// A first line longer than any piece the file is read in, then nothing but the holes of a file
// that claims a hundred gigabytes.
const std::string kLongLine(70'000, 'a');
constexpr off_t kClaimedSize = 100'000'000'000;

// ---- The place -------------------------------------------------------------------------------

// The folder the settings are in, and another one of the test's own, where links lead. Cases
// name what is in them "folder/NAME" and "elsewhere/NAME".
struct Place {
    fs::path folder;
    fs::path elsewhere;
    std::string otherUser; // the command prefix that makes a command run as "nobody"

    fs::path At(std::string_view name) const {
        for (const auto& [prefix, path] : {std::pair{"folder/", folder}, {"elsewhere/", elsewhere}})
            if (name.starts_with(prefix))
                return path / name.substr(std::string_view(prefix).size());
        throw std::runtime_error("no place for " + std::string(name));
    }
};

// The command that runs tool on file, with its complaints in its output.
std::string FileCommand(std::string_view tool, const fs::path& file) {
    return std::string(tool) + " " + ShellWord(file.string()) + " 2>&1";
}

// A link made by the other user, who owns it thereby.
void LinkAsOtherUser(const Place& place, const fs::path& target, const fs::path& link) {
    const CommandResult result =
        RunCommand(place.otherUser + "ln -s -- " + ShellWord(target.string()) + " " +
                   ShellWord(link.string()) + " 2>&1");
    if (result.exitCode != 0)
        throw std::runtime_error("nobody cannot make the link " + link.string() + ": " +
                                 result.output);
}

void GiveFolderToGroupOfOtherUser(const fs::path& folder) {
    const group* group = ::getgrnam("nogroup");
    if (group == nullptr || ::chown(folder.c_str(), 0, group->gr_gid) != 0)
        throw std::runtime_error("cannot give " + folder.string() + " to the group nogroup");
}

// A table of root's own elsewhere, which the links of the cases lead to.
void PlantMyTable(const Place& place) {
    WriteBytes(place.elsewhere / "table", kOldFile);
}

// In a sticky folder open to all, of which root is the owner, "nobody" made "savc" a link.
void PlantOtherUsersLinkToMyFile(const Place& place) {
    fs::permissions(place.folder, fs::perms(01777));
    PlantMyTable(place);
    LinkAsOtherUser(place, place.elsewhere / "table", place.folder / "savc");
}

// As if "nobody" had the save create a file of its choice wherever root may write.
void PlantOtherUsersDanglingLink(const Place& place) {
    fs::permissions(place.folder, fs::perms(01777));
    LinkAsOtherUser(place, place.elsewhere / "table", place.folder / "savc");
}

// Root's own "savc" leads through "d", a link that "nobody" made to a folder of root's: the link
// on the way is judged as one at the end would be.
void PlantOtherUsersFolderLinkOnTheWay(const Place& place) {
    fs::permissions(place.folder, fs::perms(01777));
    PlantMyTable(place);
    LinkAsOtherUser(place, place.elsewhere, place.folder / "d");
    fs::create_symlink("d/table", place.folder / "savc");
}

// Root's link in a sticky folder open to all that is another user's.
void PlantMyLinkInOtherUsersStickyFolder(const Place& place) {
    GiveToOrdinaryUser(place.folder);
    fs::permissions(place.folder, fs::perms(01777));
    PlantMyTable(place);
    fs::create_symlink(place.elsewhere / "table", place.folder / "savc");
}

// The owner of a sticky folder open to all may rename and remove anything in it, and so may
// just as well be trusted with its links.
void PlantFolderOwnersLink(const Place& place) {
    GiveToOrdinaryUser(place.folder);
    fs::permissions(place.folder, fs::perms(01777));
    PlantMyTable(place);
    LinkAsOtherUser(place, place.elsewhere / "table", place.folder / "savc");
}

// Sticky, and writable by the other user's group only.
void PlantOtherUsersLinkInStickyGroupFolder(const Place& place) {
    GiveFolderToGroupOfOtherUser(place.folder);
    fs::permissions(place.folder, fs::perms(01775));
    PlantMyTable(place);
    LinkAsOtherUser(place, place.elsewhere / "table", place.folder / "savc");
}

// Open to all, but not sticky: anyone may replace "savc" there anyway.
void PlantOtherUsersLinkInOpenFolder(const Place& place) {
    fs::permissions(place.folder, fs::perms(0777));
    PlantMyTable(place);
    LinkAsOtherUser(place, place.elsewhere / "table", place.folder / "savc");
}

// Hidden names of the pattern a save could give its new file, but kept by the user or by tools.
void PlantLookAlikesBesideSavc(const Place& place) {
    WriteBytes(place.folder / "savc", kOldFile);
    WriteBytes(place.folder / ".savc.orig01", kOldFile);
    WriteBytes(place.folder / ".savc.zzzzzz", "");
    WriteBytes(place.folder / ".savc.A1b2C3", "0\r\n1\r\n");
}

// rsync names its unfinished copy of "data" so, beside it.
void PlantLookAlikesBesideLinkTarget(const Place& place) {
    WriteBytes(place.elsewhere / "data", kOldFile);
    WriteBytes(place.elsewhere / ".data.Ab3xY9", "0\r\n1\r\n2");
    WriteBytes(place.elsewhere / ".data.orig01", kOldFile);
    fs::create_symlink(place.elsewhere / "data", place.folder / "savc");
}

void PlantHardLink(const Place& place) {
    WriteBytes(place.folder / "savc", kOldFile);
    fs::create_hard_link(place.folder / "savc", place.elsewhere / "second");
}

std::string UserIdOf(const char* user) {
    const passwd* entry = ::getpwnam(user);
    return entry == nullptr ? "?" : std::to_string(entry->pw_uid);
}

std::string GroupIdOf(const char* group) {
    const struct group* entry = ::getgrnam(group);
    return entry == nullptr ? "?" : std::to_string(entry->gr_gid);
}

// Another owner, a named user's entry with its mask, and an attribute of the user's own.
void PlantFileWithAclAndAttribute(const Place& place) {
    const fs::path file = place.folder / "savc";
    WriteBytes(file, kOldFile);
    GiveToOrdinaryUser(file);
    fs::permissions(file, fs::perms(0640));
    if (const CommandResult acl = RunCommand(FileCommand("setfacl -m u:daemon:rw-", file));
        acl.exitCode != 0)
        GTEST_SKIP() << "no ACL for a file here: " << acl.output;
    if (const CommandResult attribute =
            RunCommand(FileCommand("setfattr -n user.origin -v board-a", file));
        attribute.exitCode != 0)
        GTEST_SKIP() << "no user.* attribute for a file here: " << attribute.output;
    // With an ACL, the group's permission bits show the mask.
    ASSERT_EQ(fs::status(file).permissions(), fs::perms(0660));
    ASSERT_EQ(RunCommand(FileCommand("getfacl -n --absolute-names", file)).output,
              "# file: " + file.string() + "\n# owner: " + UserIdOf("nobody") +
                  "\n# group: " + GroupIdOf("nogroup") + "\nuser::rw-\nuser:" + UserIdOf("daemon") +
                  ":rw-\ngroup::r--\nmask::rw-\nother::---\n\n");
    ASSERT_EQ(RunCommand(FileCommand("getfattr -d -m '^user\\.' --absolute-names", file)).output,
              "# file: " + file.string() + "\nuser.origin=\"board-a\"\n\n");
}

// Anyone may write root's file, and so the other user may save, but may not give it away.
void PlantRootsOpenFileInOpenFolder(const Place& place) {
    fs::permissions(place.folder, fs::perms(0777));
    WriteBytes(place.folder / "savc", kOldFile);
    fs::permissions(place.folder / "savc", fs::perms(0666));
}

void PlantSparseFile(const Place& place) {
    const fs::path file = place.folder / "savc";
    WriteBytes(file, kLongLine);
    if (::truncate(file.c_str(), kClaimedSize) != 0)
        GTEST_SKIP() << "no file of " << kClaimedSize << " bytes here: " << std::strerror(errno);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    if (info.st_blocks * 512 > 16 * 1024 * 1024)
        GTEST_SKIP() << "the file system gives a file of " << kClaimedSize
                     << " bytes all its blocks, so it cannot be sparse";
}

// ---- What a user sees of a name ----------------------------------------------------------------

// All that the user sees of a name short of reading the file. The times prove that no file the
// load and save are not meant for was read, written or changed.
struct Entry {
    std::string type; // "file", "link to TARGET" or "other"
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    long long accessed = 0; // nanoseconds since 1970
    long long modified = 0;
    long long changed = 0;
    std::string acl;        // as getfacl shows it
    std::string attributes; // as getfattr shows them all

    friend bool operator==(const Entry&, const Entry&) = default;
};

void PrintTo(const Entry& entry, std::ostream* out) {
    *out << entry.type << ", owner " << entry.owner << ":" << entry.group << ", mode 0" << std::oct
         << entry.mode << std::dec << ", inode " << entry.inode << " with " << entry.links
         << " names, accessed " << entry.accessed << " modified " << entry.modified << " changed "
         << entry.changed << ", ACL " << testing::PrintToString(entry.acl) << ", attributes "
         << testing::PrintToString(entry.attributes);
}

long long Nanoseconds(const timespec& time) {
    return time.tv_sec * 1'000'000'000LL + time.tv_nsec;
}

Entry EntryOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot look at " + path.string());
    Entry entry{"other", info.st_uid, info.st_gid, info.st_mode, info.st_ino, info.st_nlink,
                0,       0,           0,           "",           ""};
    if (S_ISLNK(info.st_mode)) {
        // A link's access time moves whenever it is followed, which says nothing of the file.
        entry.type = "link to " + fs::read_symlink(path).string();
    } else if (S_ISREG(info.st_mode)) {
        entry.type = "file";
        entry.accessed = Nanoseconds(info.st_atim);
        entry.modified = Nanoseconds(info.st_mtim);
        entry.changed = Nanoseconds(info.st_ctim);
        entry.acl = RunCommand(FileCommand("getfacl -n --absolute-names", path)).output;
        entry.attributes =
            RunCommand(FileCommand("getfattr -d -m - --absolute-names", path)).output;
    }
    return entry;
}

// Every name in both folders, as "folder/NAME" and "elsewhere/NAME".
using Snapshot = std::map<std::string, Entry>;

Snapshot SnapshotOf(const Place& place) {
    Snapshot snapshot;
    for (const auto& [prefix, path] :
         {std::pair{"folder/", place.folder}, {"elsewhere/", place.elsewhere}})
        for (const std::string& name : NamesIn(path))
            snapshot[prefix + name] = EntryOf(path / name);
    return snapshot;
}

// A read moves a file's access time only when that is older than the last change or a day old
// (Linux's relatime), so every file starts with one long past, which any read then moves. Where
// the file system keeps no access times this proves nothing, and fails nothing.
void AgeAccessTimes(const Place& place) {
    const timespec times[2] = {{978'307'200, 0}, {0, UTIME_OMIT}}; // 2001-01-01
    for (const fs::path& folder : {place.folder, place.elsewhere})
        for (const std::string& name : NamesIn(folder))
            if (fs::is_regular_file(fs::symlink_status(folder / name)))
                ::utimensat(AT_FDCWD, (folder / name).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// What must not change of entry: everything, unless it is one of the files the load and save are
// for, whose times move; those keep even their inode where sameInode says so.
Entry Kept(Entry entry, bool touched, bool sameInode) {
    if (touched) {
        entry.accessed = entry.modified = entry.changed = 0;
        if (!sameInode)
            entry.inode = 0;
    }
    return entry;
}

std::optional<std::string> BytesOf(const fs::path& file) {
    try {
        return ReadBytes(file);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// text with FOLDER replaced by the folder's absolute path.
std::string WithFolder(std::string text, const fs::path& folder) {
    if (const std::size_t at = text.find("FOLDER"); at != std::string::npos)
        text.replace(at, 6, folder.string());
    return text;
}

auto FailsWith(const std::string& text) {
    return testing::ThrowsMessage<SettingsError>(testing::StrEq(text));
}

// ---- The cases -------------------------------------------------------------------------------

enum class Needs {
    nothing,
    root,      // to give files and folders to another user
    otherUser, // root, and setpriv to become "nobody"
};

enum class Saver { none, me, otherUser };

struct PlaceCase {
    const char* name;
    Needs needs;
    void (*plant)(const Place&);
    bool loads;            // whether the test loads into a default table, before any save
    std::string loadError; // FOLDER for the settings folder's path; empty for a load that works
    Entries loaded;        // the table after the load
    Saver saver;           // who saves the default table after the load
    std::string saveError; // as load_error
    std::vector<std::string> touched;                       // the names the load and save are for
    bool sameInode;                                         // whether those keep their inode
    std::vector<std::pair<std::string, std::string>> bytes; // name → the bytes afterwards
    std::vector<std::string> folderNames;                   // afterwards
    std::vector<std::string> elsewhereNames;                // afterwards
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kCannotOpen = "Cannot open file \"FOLDER/savc\". Permission denied";
const std::string kCannotCreate = "Cannot create file \"FOLDER/savc\". Permission denied";

class HostilePlaceTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(HostilePlaceTest, LoadAndSaveTouchNothingButTheFileTheyAreFor) {
    const PlaceCase& c = GetParam();
    if (c.needs != Needs::nothing && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give files and folders to another user";
    if (c.needs != Needs::nothing &&
        (::getpwnam("nobody") == nullptr || ::getgrnam("nogroup") == nullptr))
        GTEST_SKIP() << "no user nobody or no group nogroup to give files and folders to";
    std::string otherUser;
    if (c.needs == Needs::otherUser) {
        const std::optional<std::string> prefix = OrdinaryUserPrefix();
        if (!prefix)
            GTEST_SKIP() << "setpriv cannot make a command run as nobody:nogroup here";
        otherUser = *prefix;
    }
    const TemporaryFolder folder;
    const TemporaryFolder elsewhere;
    const Place place{folder.path(), elsewhere.path(), otherUser};
    c.plant(place);
    if (IsSkipped() || HasFatalFailure())
        return;
    AgeAccessTimes(place);
    const Snapshot before = SnapshotOf(place);

    if (c.loads) {
        MappingTable table;
        if (c.loadError.empty())
            EXPECT_NO_THROW(LoadSettings(table, place.folder));
        else
            EXPECT_THAT([&] { LoadSettings(table, place.folder); },
                        FailsWith(WithFolder(c.loadError, place.folder)));
        EXPECT_EQ(EntriesOf(table), c.loaded);
    }
    if (c.saver == Saver::me) {
        const MappingTable defaults;
        if (c.saveError.empty())
            EXPECT_NO_THROW(SaveSettings(defaults, place.folder));
        else
            EXPECT_THAT([&] { SaveSettings(defaults, place.folder); },
                        FailsWith(WithFolder(c.saveError, place.folder)));
    } else if (c.saver == Saver::otherUser) {
        const ProbeResult result = RunProbe(otherUser, {"save", place.folder.string()});
        EXPECT_EQ(result.output, WithFolder(c.saveError, place.folder));
        EXPECT_EQ(result.exitCode, c.saveError.empty() ? 0 : 1);
    }

    const Snapshot after = SnapshotOf(place);
    EXPECT_EQ(NamesIn(place.folder), c.folderNames);
    EXPECT_EQ(NamesIn(place.elsewhere), c.elsewhereNames);
    for (const auto& [name, entry] : before) {
        const auto now = after.find(name);
        if (now == after.end())
            continue; // the names above say so
        const bool touched = std::ranges::find(c.touched, name) != c.touched.end();
        EXPECT_EQ(Kept(now->second, touched, c.sameInode), Kept(entry, touched, c.sameInode))
            << name;
    }
    for (const auto& [name, bytes] : c.bytes)
        EXPECT_EQ(BytesOf(place.At(name)), bytes) << name;
}

const std::string kDefault(kDefaultFile);
const std::string kOld(kOldFile);

INSTANTIATE_TEST_SUITE_P(
    Cases, HostilePlaceTest,
    testing::Values(
        // ---- Links in a sticky folder open to all: followed only where their owner is the
        // user who loads and saves, or the folder's owner.
        PlaceCase{"OtherUsersLinkToMyFileInStickyOpenFolder",
                  Needs::otherUser,
                  PlantOtherUsersLinkToMyFile,
                  true,
                  kCannotOpen,
                  kDefaultEntries,
                  Saver::me,
                  kCannotCreate,
                  {},
                  true,
                  {{"elsewhere/table", kOld}},
                  {"savc"},
                  {"table"}},
        PlaceCase{"OtherUsersFolderLinkOnTheWayInStickyOpenFolder",
                  Needs::otherUser,
                  PlantOtherUsersFolderLinkOnTheWay,
                  true,
                  kCannotOpen,
                  kDefaultEntries,
                  Saver::me,
                  kCannotCreate,
                  {},
                  true,
                  {{"elsewhere/table", kOld}},
                  {"d", "savc"},
                  {"table"}},
        PlaceCase{"OtherUsersDanglingLinkInStickyOpenFolder",
                  Needs::otherUser,
                  PlantOtherUsersDanglingLink,
                  true,
                  kCannotOpen,
                  kDefaultEntries,
                  Saver::me,
                  kCannotCreate,
                  {},
                  true,
                  {},
                  {"savc"},
                  {}},
        PlaceCase{"MyLinkInOtherUsersStickyOpenFolder",
                  Needs::root,
                  PlantMyLinkInOtherUsersStickyFolder,
                  true,
                  "",
                  kOldEntries,
                  Saver::me,
                  "",
                  {"elsewhere/table"},
                  false,
                  {{"elsewhere/table", kDefault}},
                  {"savc"},
                  {"table"}},
        PlaceCase{"FolderOwnersLinkInStickyOpenFolder",
                  Needs::otherUser,
                  PlantFolderOwnersLink,
                  true,
                  "",
                  kOldEntries,
                  Saver::me,
                  "",
                  {"elsewhere/table"},
                  false,
                  {{"elsewhere/table", kDefault}},
                  {"savc"},
                  {"table"}},
        // ---- Outside sticky folders open to all, every link is followed.
        PlaceCase{"OtherUsersLinkInStickyGroupFolder",
                  Needs::otherUser,
                  PlantOtherUsersLinkInStickyGroupFolder,
                  true,
                  "",
                  kOldEntries,
                  Saver::me,
                  "",
                  {"elsewhere/table"},
                  false,
                  {{"elsewhere/table", kDefault}},
                  {"savc"},
                  {"table"}},
        PlaceCase{"OtherUsersLinkInOpenFolderThatIsNotSticky",
                  Needs::otherUser,
                  PlantOtherUsersLinkInOpenFolder,
                  true,
                  "",
                  kOldEntries,
                  Saver::me,
                  "",
                  {"elsewhere/table"},
                  false,
                  {{"elsewhere/table", kDefault}},
                  {"savc"},
                  {"table"}},
        // ---- Names that a save did not make are never its to remove.
        PlaceCase{"LookAlikesBesideSavc",
                  Needs::nothing,
                  PlantLookAlikesBesideSavc,
                  true,
                  "",
                  kOldEntries,
                  Saver::me,
                  "",
                  {"folder/savc"},
                  false,
                  {{"folder/savc", kDefault},
                   {"folder/.savc.orig01", kOld},
                   {"folder/.savc.zzzzzz", ""},
                   {"folder/.savc.A1b2C3", "0\r\n1\r\n"}},
                  {".savc.A1b2C3", ".savc.orig01", ".savc.zzzzzz", "savc"},
                  {}},
        PlaceCase{"LookAlikesBesideALinksTarget",
                  Needs::nothing,
                  PlantLookAlikesBesideLinkTarget,
                  true,
                  "",
                  kOldEntries,
                  Saver::me,
                  "",
                  {"elsewhere/data"},
                  false,
                  {{"elsewhere/data", kDefault},
                   {"elsewhere/.data.Ab3xY9", "0\r\n1\r\n2"},
                   {"elsewhere/.data.orig01", kOld}},
                  {"savc"},
                  {".data.Ab3xY9", ".data.orig01", "data"}},
        // ---- The saved file stays the file the user knows.
        PlaceCase{"HardLink",
                  Needs::nothing,
                  PlantHardLink,
                  true,
                  "",
                  kOldEntries,
                  Saver::me,
                  "",
                  {"folder/savc", "elsewhere/second"},
                  true,
                  {{"folder/savc", kDefault}, {"elsewhere/second", kDefault}},
                  {"savc"},
                  {"second"}},
        PlaceCase{"AclAttributeAndAnotherOwner",
                  Needs::root,
                  PlantFileWithAclAndAttribute,
                  true,
                  "",
                  kOldEntries,
                  Saver::me,
                  "",
                  {"folder/savc"},
                  true,
                  {{"folder/savc", kDefault}},
                  {"savc"},
                  {}},
        PlaceCase{"RootsFileSavedByOtherUser",
                  Needs::otherUser,
                  PlantRootsOpenFileInOpenFolder,
                  false,
                  "",
                  {},
                  Saver::otherUser,
                  "",
                  {"folder/savc"},
                  true,
                  {{"folder/savc", kDefault}},
                  {"savc"},
                  {}},
        // ---- A load believes the bytes it reads, not the size the file claims.
        PlaceCase{"SparseFileOfAHundredGigabytes",
                  Needs::nothing,
                  PlantSparseFile,
                  true,
                  "",
                  Padded({kLongLine}),
                  Saver::none,
                  "",
                  {"folder/savc"},
                  true,
                  {},
                  {"savc"},
                  {}}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace bitremap
