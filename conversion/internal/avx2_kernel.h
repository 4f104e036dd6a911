// SPDX-License-Identifier: MIT
#pragma once

// Internal to the conversion, not installed.
//
// The AVX2 kernel, built where the vector kernel is wanted and the compiler targets x86-64;
// BITREMAP_AVX2_KERNEL says that it is.

#include "conversion/internal/kernel.h"

#if defined(BITREMAP_VECTOR_KERNEL) && defined(__GNUC__) && defined(__x86_64__)
#define BITREMAP_AVX2_KERNEL 1

namespace bitremap {

// A Kernel for processors with AVX2 and BMI2; see avx2_kernel.cpp for what it takes. Declared with
// the target of its definition, which GCC would otherwise take for a second version of it.
__attribute__((target("avx2,bmi,bmi2"))) std::size_t
ConvertAvx2(std::string_view input, std::size_t from, const NibbleTables& tables, ItemWriter& out,
            std::size_t& lastX);

} // namespace bitremap

#endif
