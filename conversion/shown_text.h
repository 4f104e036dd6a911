// SPDX-License-Identifier: MIT
#pragma once

// How an error's message is shown to the user, in the window's error box as on a command line:
// the one rule both follow.

#include <string>
#include <string_view>

namespace bitremap {

// The message with a full stop appended when it ends in a character above "." in code, as a
// sentence-like message without one would; a message that ends in ".", ")" or a digit below it
// is shown as it is. A character outside ASCII counts as above ".". Throws nothing but
// std::bad_alloc.
inline std::string ShownText(std::string_view message) {
    const bool fullStop = !message.empty() && static_cast<unsigned char>(message.back()) > '.';
    // Appended to an empty string, since GCC 12 warns wrongly (-Wrestrict) about appending a
    // character to a copy of message in optimised builds.
    std::string shown;
    shown.reserve(message.size() + 1);
    shown.append(message);
    shown.append(fullStop ? "." : "");
    return shown;
}

} // namespace bitremap
