// SPDX-License-Identifier: MIT
#pragma once

// Internal to the conversion, not installed.
//
// The AVX-512 kernel, built where the AVX2 kernel is (BITREMAP_AVX512_KERNEL says that it is).

#include "conversion/internal/avx2_kernel.h"
#include "conversion/internal/kernel.h"

#if defined(BITREMAP_AVX2_KERNEL)
#define BITREMAP_AVX512_KERNEL 1

namespace bitremap {

// A Kernel for processors with AVX512BW, AVX512-VBMI, AVX512-VBMI2 and BMI2; see
// avx512_kernel.cpp for what it takes. Declared with the target of its definition.
__attribute__((target("avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"))) std::size_t
ConvertAvx512(std::string_view input, std::size_t from, const NibbleTables& tables, ItemWriter& out,
              std::size_t& lastX);

} // namespace bitremap

#endif
