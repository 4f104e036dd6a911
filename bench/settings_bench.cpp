// SPDX-License-Identifier: MIT
// The load of a "savc" whose first line is one single huge entry, as a window that must appear at
// once meets it: the time it takes, and the most heap memory it holds at one moment, counted
// through the global operator new, as a multiple of the line's size.

#include "settings/settings.h"
#include "tests/support/files.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <new>
#include <string>

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void Count(void* block) {
    const std::size_t live = live_bytes += malloc_usable_size(block);
    std::size_t peak = peak_bytes.load();
    while (live > peak && !peak_bytes.compare_exchange_weak(peak, live)) {
    }
}

} // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    Count(block);
    return block;
}

void operator delete(void* block) noexcept {
    if (block != nullptr)
        live_bytes -= malloc_usable_size(block);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}

namespace bitremap {
namespace {

// A "savc" of one line of size digits, then fifteen short lines, in a folder of its own.
void WriteLongLineFile(const std::filesystem::path& file, std::size_t size) {
    std::ofstream out(file, std::ios::binary);
    const std::string piece(1 << 20, '7');
    for (std::size_t written = 0; written < size; written += piece.size())
        out.write(piece.data(),
                  static_cast<std::streamsize>(std::min(piece.size(), size - written)));
    for (int line = 0; line < 16; ++line)
        out << "\r\n";
}

void LoadOneLongLine(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const TemporaryFolder folder;
    WriteLongLineFile(folder.path() / "savc", size);
    double peak_sum = 0;
    for (auto _ : state) {
        MappingTable table;
        const std::size_t before = live_bytes;
        peak_bytes = before;
        LoadSettings(table, folder.path());
        peak_sum += static_cast<double>(peak_bytes - before);
        if (table.rows[0].source.size() != size)
            state.SkipWithError("the line did not come back whole");
        benchmark::DoNotOptimize(table.rows[0].source.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["peak_KiB"] =
        benchmark::Counter(peak_sum / 1024, benchmark::Counter::kAvgIterations);
    state.counters["peak_per_line"] = benchmark::Counter(peak_sum / static_cast<double>(size),
                                                         benchmark::Counter::kAvgIterations);
}

BENCHMARK(LoadOneLongLine)->Arg(100'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace bitremap

BENCHMARK_MAIN();
