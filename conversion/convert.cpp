// SPDX-License-Identifier: MIT
// ConvertText: the line handed to the vector kernel where there is one, and to the fast scan
// wherever the kernel stops.

#include "conversion/conversion.h"
#include "conversion/internal/backoff.h"
#include "conversion/internal/fast_scan.h"
#include "conversion/internal/item.h"
#include "conversion/internal/kernel.h"
#include "conversion/internal/output_line.h"
#include "conversion/internal/remapping.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace bitremap {

std::string ConvertTextWith(std::string_view input, const MappingTable& table, Kernel kernel) {
    const LineTable lineTable(table);
    // A line of "0xNN, " items gives an output as long as itself, one of "0xNN," items an
    // output a fifth longer, which is what is reserved. Memory that no item reaches is never
    // touched. The room that the fast scan asks for its last piece comes on top, so that the
    // output need not move to make it.
    constexpr std::size_t kDensestItems = 5;
    const std::size_t densest = input.size() / kDensestItems * ItemLength(0xFF);
    ItemWriter out(densest + RoomForItems(std::min(input.size(), kPieceLength)));
    FastScan scan(input, lineTable, out);
    std::size_t from = 0;
    if (kernel != nullptr && lineTable.Nibbles() != nullptr) {
        // After the kernel, the fast scan converts a stretch of the line before the kernel
        // tries again.
        Backoff kernelTries(kScanStretch);
        while (from < input.size()) {
            std::size_t lastX = std::string_view::npos;
            const std::size_t start = from;
            from = kernel(input, from, *lineTable.Nibbles(), out, lastX);
            if (lastX != std::string_view::npos)
                scan.ContinueAfter(lastX);
            const std::size_t to = std::min(input.size(), from + kernelTries.After(from != start));
            scan.Convert(from, to);
            from = to;
        }
    }
    scan.Convert(from, input.size());
    return std::move(out).Finish();
}

std::string ConvertText(std::string_view input, const MappingTable& table) {
    return ConvertTextWith(input, table, VectorKernel());
}

} // namespace bitremap
