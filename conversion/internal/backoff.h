// SPDX-License-Identifier: MIT
#pragma once

// Internal to the conversion, not installed.
//
// How long the conversion goes without a fast path after it has tried it.

#include <algorithm>
#include <cstddef>

namespace bitremap {

// The wait after a try of a fast path: the shortest wait after a try that took its input, and
// after each try in vain twice the wait before, up to kLongest times the shortest, so that input
// that the fast path never takes costs little more than going without it.
class Backoff {
public:
    static constexpr std::size_t kLongest = 64;

    explicit constexpr Backoff(std::size_t shortest) : shortest_(shortest), wait_(shortest) {}

    // The wait after a try that took its input, or did not.
    constexpr std::size_t After(bool took) {
        wait_ = took ? shortest_ : std::min(2 * wait_, kLongest * shortest_);
        return wait_;
    }

private:
    std::size_t shortest_;
    std::size_t wait_;
};

} // namespace bitremap
