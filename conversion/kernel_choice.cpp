// SPDX-License-Identifier: MIT
// The choice of the vector kernel, once the build has decided which there can be: the AVX-512
// kernel on a processor that has what it uses, else the AVX2 kernel on one that has AVX2, and
// none elsewhere.

#include "conversion/internal/avx2_kernel.h"
#include "conversion/internal/avx512_kernel.h"
#include "conversion/internal/kernel.h"

#include <vector>

namespace bitremap {

std::vector<Kernel> VectorKernels() {
    std::vector<Kernel> kernels;
#if defined(BITREMAP_AVX512_KERNEL)
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2"))
        kernels.push_back(&ConvertAvx512);
#endif
#if defined(BITREMAP_AVX2_KERNEL)
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back(&ConvertAvx2);
#endif
    return kernels;
}

Kernel VectorKernel() {
    static const Kernel chosen = [] {
        const std::vector<Kernel> kernels = VectorKernels();
        return kernels.empty() ? nullptr : kernels.front();
    }();
    return chosen;
}

} // namespace bitremap
