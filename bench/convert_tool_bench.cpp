// SPDX-License-Identifier: MIT
// bitremap-convert --c-source on a generated 100 MB font source against cat of the same file,
// each run as its own process writing a new file in the same folder: the wall-clock time, and the
// process's peak resident memory, which must stay bounded by a few buffers, not by the file.
// The two benchmarks' repetitions are interleaved, so that a busy moment of the machine falls
// on both alike.

#include "conversion/joined_text.h"
#include "tests/support/files.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bitremap {
namespace {

namespace fs = std::filesystem;

// A font header as the graphics libraries lay theirs out, of about size bytes: five values a
// glyph's line with the glyph in a comment after them, and a block comment before every glyph.
// Written piece by piece, so that this process stays small: a child's peak memory counts the
// parent's as it was when the child started.
void WriteFontSource(const fs::path& file, std::size_t size) {
    std::ofstream out(file, std::ios::binary);
    std::mt19937 random(22);
    constexpr char kHex[] = "0123456789ABCDEF";
    out << "// A generated 5x8 font.\n#include <avr/pgmspace.h>\n\n"
           "const uint8_t font5x8[] PROGMEM = {\n";
    std::string glyph;
    for (unsigned number = 0; out.tellp() < static_cast<std::streamoff>(size); ++number) {
        glyph = JoinedText({"    /* glyph ", std::to_string(number), " */\n"});
        for (unsigned line = 0; line < 8; ++line) {
            glyph += "   ";
            for (unsigned value = 0; value < 5; ++value) {
                const unsigned byte = random() & 0xFF;
                glyph += " 0x";
                glyph += kHex[byte >> 4];
                glyph += kHex[byte & 15];
                glyph += ',';
            }
            glyph += " // 0x";
            glyph += kHex[(number >> 4) & 15];
            glyph += kHex[number & 15];
            glyph += " '";
            glyph += static_cast<char>('A' + number % 26);
            glyph += "'\n";
        }
        out << glyph;
    }
    out << "};\n";
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// The generated source in a folder of its own, made once for every benchmark.
struct Workspace {
    explicit Workspace(std::size_t size)
        : source(folder.path() / "font.h"), output(folder.path() / "out.h") {
        WriteFontSource(source, size);
    }

    TemporaryFolder folder;
    fs::path source;
    fs::path output;
};

const Workspace& WorkspaceOf(std::size_t size) {
    static const Workspace workspace(size);
    return workspace;
}

struct Run {
    double seconds = 0;
    long peakKiB = 0;
};

// Runs arguments with the standard output going to output, and waits for it.
Run Spawn(const std::vector<std::string>& arguments, const fs::path& output) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed");
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), usage.ru_maxrss};
}

// Runs arguments with the standard output going to output, each time after the files the run
// writes are deleted, untimed: a file replaced, by a rename over it or by its truncation, has ext4
// start writing back the file before, which would be timed with the run.
void Measure(benchmark::State& state, const std::vector<std::string>& arguments,
             const fs::path& output, const fs::path& written) {
    const auto size = static_cast<std::size_t>(state.range(0));
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(output);
        fs::remove(written);
        state.ResumeTiming();
        const Run run = Spawn(arguments, output);
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakKiB);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["peak_KiB"] = static_cast<double>(peak);
}

void CatFile(benchmark::State& state) {
    const Workspace& workspace = WorkspaceOf(static_cast<std::size_t>(state.range(0)));
    Measure(state, {"cat", workspace.source.string()}, workspace.output, workspace.output);
}

void ConvertCSourceFile(benchmark::State& state) {
    const Workspace& workspace = WorkspaceOf(static_cast<std::size_t>(state.range(0)));
    const fs::path converted = workspace.folder.path() / "converted.h";
    Measure(state,
            {BITREMAP_CONVERT, "--c-source", "--table", "0,1,2,3,4,5,6,7:7,6,5,4,3,2,1,0", "-o",
             converted.string(), workspace.source.string()},
            workspace.output, converted);
}

constexpr std::int64_t kSize = 100'000'000;

BENCHMARK(CatFile)->Arg(kSize)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertCSourceFile)
    ->Arg(kSize)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bitremap

int main(int argc, char** argv) {
    // The repetitions of cat and of the conversion take turns in a random order.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
