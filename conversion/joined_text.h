// SPDX-License-Identifier: MIT
#pragma once

// Joining texts in the one way that GCC 12 does not warn about wrongly; for every library of
// the project.

#include <initializer_list>
#include <string>
#include <string_view>

namespace bitremap {

// The pieces one after the other. Appended one by one rather than joined with operator+ or
// assigned from a view, about which GCC 12 warns wrongly (-Wrestrict) in optimised builds.
inline std::string JoinedText(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces)
        text += piece;
    return text;
}

} // namespace bitremap
