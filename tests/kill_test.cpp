// SPDX-License-Identifier: MIT
// Kills a process with SIGKILL while it saves the settings over and over, and checks after each
// kill that "savc" holds one of the two tables byte for byte, that the next load reads it and
// that the next save succeeds, whatever a killed save left behind. A kill in the moment between
// naming the new file and renaming it over "savc" leaves it under its hidden name, which no save
// removes, since a save touches no file that it did not make itself. The saving process is this
// program itself, started again with the argument --save-loop.

#include "settings/settings.h"
#include "tests/support/files.h"
#include "tests/support/table_printer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bitremap {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSaveLoopArgument = "--save-loop";
constexpr int kRounds = 200;
// Long enough for a process to start and save several times, so that kills fall before the
// first save, between two saves and inside one.
constexpr int kLongestDelayMicroseconds = 20'000;
// Long lines make each save's write take a while, so that many kills land inside it.
constexpr std::size_t kTextLength = 1000;

// Sixteen texts, each of one character repeated, a different character per entry.
MappingTable TableFrom(char first) {
    MappingTable table;
    char character = first;
    for (MappingRow& row : table.rows) {
        row.source = std::string(kTextLength, character++);
        row.destination = std::string(kTextLength, character++);
    }
    return table;
}

const MappingTable kTableA = TableFrom('A');
const MappingTable kTableB = TableFrom('a');

// The file a save of table writes, stated here on its own: sources, then destinations, CR LF.
std::string FileOf(const MappingTable& table) {
    std::string content;
    for (const MappingRow& row : table.rows)
        content.append(row.source).append("\r\n");
    for (const MappingRow& row : table.rows)
        content.append(row.destination).append("\r\n");
    return content;
}

// Saves B and A in turn in the working directory until killed; a failed save ends it with 1.
int SaveForever() {
    for (unsigned long round = 0;; ++round) {
        try {
            SaveSettings(round % 2 == 0 ? kTableB : kTableA);
        } catch (const SettingsError& error) {
            std::cerr << "save loop: " << error.what() << '\n';
            return 1;
        }
    }
}

// This very program, started in folder as the save loop. Returns its process id.
pid_t StartSaveLoop(const fs::path& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) == 0)
            ::execl("/proc/self/exe", "kill_test", kSaveLoopArgument.data(), nullptr);
        ::_exit(127);
    }
    return child;
}

// The hidden file names that killed saves left, after checking that nothing else is there.
int LeftoverCount(const fs::path& folder) {
    int leftovers = 0;
    for (const std::string& name : NamesIn(folder)) {
        if (name == "savc")
            continue;
        EXPECT_EQ(name.rfind(".savc.", 0), 0u) << "an unknown file " << name;
        ++leftovers;
    }
    return leftovers;
}

TEST(KillTest, SavcIsAlwaysTheOldOrTheNewTableAndTheNextStartCopes) {
    const TemporaryFolder folder;
    const std::string fileA = FileOf(kTableA);
    const std::string fileB = FileOf(kTableB);
    SaveSettings(kTableA, folder.path());
    ASSERT_EQ(ReadBytes(folder.path() / "savc"), fileA);

    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> delay(0, kLongestDelayMicroseconds);
    int aAfterKill = 0;
    int bAfterKill = 0;
    int leftovers = 0;
    int hiddenNames = 0;
    for (int round = 0; round < kRounds; ++round) {
        const pid_t child = StartSaveLoop(folder.path());
        ASSERT_GT(child, 0) << "cannot start the save loop";
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the save loop ended by itself in round " << round << " with status " << status;

        const std::string saved = ReadBytes(folder.path() / "savc");
        ASSERT_TRUE(saved == fileA || saved == fileB)
            << "round " << round << ": savc holds " << saved.size() << " other bytes";
        (saved == fileA ? aAfterKill : bAfterKill)++;
        const int namesNow = LeftoverCount(folder.path());
        leftovers += namesNow - hiddenNames;
        hiddenNames = namesNow;

        // The next start: the load gives that table, whatever lies beside it, and the close
        // after it saves it again.
        MappingTable loaded;
        LoadSettings(loaded, folder.path());
        ASSERT_EQ(loaded, saved == fileA ? kTableA : kTableB) << "round " << round;
        ASSERT_NO_THROW(SaveSettings(loaded, folder.path())) << "round " << round;
        ASSERT_EQ(ReadBytes(folder.path() / "savc"), saved) << "round " << round;
    }
    std::cout << "after " << kRounds << " kills savc held A " << aAfterKill << " times and B "
              << bAfterKill << " times; " << leftovers << " killed saves left a file\n";
}

} // namespace
} // namespace bitremap

int main(int argc, char** argv) {
    if (argc == 2 && argv[1] == bitremap::kSaveLoopArgument)
        return bitremap::SaveForever();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
