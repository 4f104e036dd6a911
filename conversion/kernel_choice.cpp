// SPDX-License-Identifier: MIT
// The choice of the vector kernel, once the build has decided which there can be: the AVX2
// kernel on a processor that has AVX2 and BMI2, with its mixed steps where bits are extracted
// quickly, and none elsewhere.

#include "conversion/internal/avx2_kernel.h"
#include "conversion/internal/kernel.h"

namespace bitremap {

Kernel VectorKernel() {
#if defined(BITREMAP_AVX2_KERNEL)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") ? &ConvertAvx2
                                                                            : nullptr;
#else
    return nullptr;
#endif
}

bool VectorKernelTakesMixedSteps() {
#if defined(BITREMAP_AVX2_KERNEL)
    static const bool takes =
        VectorKernel() != nullptr && !__builtin_cpu_is("znver1") && !__builtin_cpu_is("znver2");
    return takes;
#else
    return false;
#endif
}

} // namespace bitremap
