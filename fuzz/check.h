// SPDX-License-Identifier: MIT
#pragma once

// The one way a fuzz target reports a broken property: say which and abort, so that libFuzzer
// keeps the input as a crash.

#include <cstdio>
#include <cstdlib>

namespace bitremap::fuzz {

inline void Require(bool holds, const char* property) {
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

} // namespace bitremap::fuzz
