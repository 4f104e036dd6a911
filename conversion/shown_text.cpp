// SPDX-License-Identifier: MIT
#include "conversion/shown_text.h"

#include "conversion/joined_text.h"

namespace bitremap {

std::string ShownText(std::string_view message) {
    // Without the cast, a non-ASCII last byte would be negative where char is signed, and get no
    // full stop.
    const bool fullStop = !message.empty() && static_cast<unsigned char>(message.back()) > '.';
    return JoinedText({message, fullStop ? "." : ""});
}

} // namespace bitremap
