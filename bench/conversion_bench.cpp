// SPDX-License-Identifier: MIT
// The speed of ConvertText on long lines, next to memcpy of the same amount of memory as the
// physical yardstick. Every line is generated from a fixed seed, so that each run measures the
// same text.

#include "bench/lines.h"
#include "conversion/conversion.h"
#include "conversion/internal/kernel.h"

#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace bitremap {
namespace {

constexpr std::int64_t kMiB = 1 << 20;

// A piece repeated and cut to exactly size bytes.
std::string Repeated(std::string_view piece, std::size_t size) {
    std::string line;
    line.reserve(size + piece.size());
    while (line.size() < size)
        line += piece;
    line.resize(size);
    return line;
}

// The typical line with every "x" taken out, so that only the search for one is left.
std::string LineWithoutX(std::size_t size) {
    std::string line = TypicalLine(size);
    for (char& c : line)
        if (c == 'x')
            c = ' ';
    return line;
}

// The typical line written without the blank after each comma, "0x1F,0x02,".
std::string CommaLine(std::size_t size) {
    std::string line = TypicalLine(size + size / 5);
    std::erase(line, ' ');
    line.resize(size);
    return line;
}

// The program's own output for the typical line, as it is pasted back in: "0x3, 0x1F, ", with a
// value of one digit among every sixteen or so.
std::string OutputLine(std::size_t size) {
    std::string line = ConvertText(TypicalLine(size), ReversedTable());
    while (line.size() < size)
        line += line;
    line.resize(size);
    return line;
}

// A font as C source: eight rows of a character's bitmap a line, written "0xNN, ", and a comment
// that names the character.
std::string FontTableLine(std::size_t size) {
    constexpr std::size_t kRowLength = std::string_view("0xNN, ").size();
    constexpr std::size_t kBitmapLength = 8 * kRowLength;
    const std::string bitmaps = TypicalLine(size);
    const std::size_t bitmapCount = bitmaps.size() / kBitmapLength;
    std::string line;
    line.reserve(size + 80);
    for (std::size_t character = 0; line.size() < size; ++character) {
        line += "    ";
        line += bitmaps.substr(character % bitmapCount * kBitmapLength, kBitmapLength);
        line += "// char " + std::to_string(character % 256) + "\n";
    }
    line.resize(size);
    return line;
}

// Every "x" appends one more leading zero to the same token, which therefore never ends.
std::string GrowingTokenLine(std::size_t size) {
    return Repeated("x 0", size);
}

using LineMaker = std::string (*)(std::size_t);

void ConvertWith(benchmark::State& state, LineMaker makeLine, Kernel kernel) {
    const std::string line = makeLine(static_cast<std::size_t>(state.range(0)));
    const MappingTable table = ReversedTable();
    for (auto _ : state) {
        const std::string output = ConvertTextWith(line, table, kernel);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}

// ConvertText as the library runs it, with the AVX2 kernel where this processor has it.
void Convert(benchmark::State& state, LineMaker makeLine) {
    ConvertWith(state, makeLine, VectorKernel());
}

// The fast scan alone, as on a processor without a kernel.
void ConvertFastScan(benchmark::State& state, LineMaker makeLine) {
    ConvertWith(state, makeLine, nullptr);
}

void Memcpy(benchmark::State& state) {
    const std::string source = TypicalLine(static_cast<std::size_t>(state.range(0)));
    std::string destination(source.size(), '\0');
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}

BENCHMARK_CAPTURE(Convert, typical, &TypicalLine)->Arg(kMiB)->Arg(4 * kMiB);
BENCHMARK_CAPTURE(Convert, commas, &CommaLine)->Arg(kMiB);
BENCHMARK_CAPTURE(Convert, output, &OutputLine)->Arg(kMiB);
BENCHMARK_CAPTURE(Convert, font_table, &FontTableLine)->Arg(kMiB);
BENCHMARK_CAPTURE(Convert, without_x, &LineWithoutX)->Arg(kMiB);
BENCHMARK_CAPTURE(Convert, growing_token, &GrowingTokenLine)->Arg(kMiB);
BENCHMARK_CAPTURE(ConvertFastScan, typical, &TypicalLine)->Arg(kMiB);
BENCHMARK_CAPTURE(ConvertFastScan, output, &OutputLine)->Arg(kMiB);
BENCHMARK_CAPTURE(ConvertFastScan, font_table, &FontTableLine)->Arg(kMiB);
BENCHMARK(Memcpy)->Arg(kMiB);

// The example line of the window's hint: the cost of one press with a short input.
void ConvertShort(benchmark::State& state) {
    const std::string line = "0x01, 0x54 0x3";
    const MappingTable table = ReversedTable();
    for (auto _ : state) {
        const std::string output = ConvertText(line, table);
        benchmark::DoNotOptimize(output.data());
    }
}

BENCHMARK(ConvertShort);

} // namespace
} // namespace bitremap
