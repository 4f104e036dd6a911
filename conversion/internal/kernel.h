// SPDX-License-Identifier: MIT
#pragma once

// Internal to the conversion, not installed.
//
// What a vector kernel and the conversion of a line agree on: what a kernel does, which kernel
// runs, and the conversion with a kernel given.

#include "conversion/conversion.h"
#include "conversion/internal/output_line.h"
#include "conversion/internal/remapping.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace bitremap {

// A vector kernel converts a line from position from on for as long as it takes what it finds,
// and returns where it stops: at the first "x" that it leaves, or at the short rest at the end
// of the line. lastX becomes the position of the last "x" it converted.
using Kernel = std::size_t (*)(std::string_view input, std::size_t from, const NibbleTables& tables,
                               ItemWriter& out, std::size_t& lastX);

// The vector kernel of this build and processor, or null when there is none: a build with
// BITREMAP_VECTOR_KERNEL off has none, and the AVX2 kernel needs a processor with AVX2 and BMI2.
Kernel VectorKernel();

// Whether the vector kernel also takes runs of items of one and two digits mixed, as in the
// program's own output: not where it extracts bits slowly, as Zen and Zen 2 do in microcode, at
// tens to hundreds of cycles an extraction, more than a mixed step saves.
bool VectorKernelTakesMixedSteps();

// After the kernel leaves a block, the fast scan converts at least this many bytes before the
// kernel tries again: no kernel block is longer, and a piece of the fast scan this long is
// converted at its full speed, so that a line on which the kernel stops every hundred bytes or
// so, as on short runs of values between words, goes at the fast scan's speed rather than at
// that of its start on every short stretch.
constexpr std::size_t kScanStretch = 2048;

// Converts a line as ConvertText does, with this kernel, or with the fast scan alone when
// kernel is null. Throws as ConvertText does.
std::string ConvertTextWith(std::string_view input, const MappingTable& table, Kernel kernel);

} // namespace bitremap
