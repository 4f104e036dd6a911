// SPDX-License-Identifier: MIT
#pragma once

// The bytes of settings files that tests write and expect.

#include <string_view>

namespace bitremap {

// What saving the default table writes: sixteen lines, each ended by CR LF.
inline constexpr std::string_view kDefaultFile = "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"
                                                 "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n";

// Sixteen lines that no table of these tests saves.
inline constexpr std::string_view kOldFile = "old a1\r\nold b1\r\nold c1\r\nold d1\r\n"
                                             "old e1\r\nold f1\r\nold g1\r\nold h1\r\n"
                                             "old a2\r\nold b2\r\nold c2\r\nold d2\r\n"
                                             "old e2\r\nold f2\r\nold g2\r\nold h2\r\n";

} // namespace bitremap
