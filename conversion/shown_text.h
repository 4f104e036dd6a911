// SPDX-License-Identifier: MIT
#pragma once

// How an error's message is shown to the user, in the window's error box as on a command line:
// the one rule both follow.

#include <string>
#include <string_view>

namespace bitremap {

// The message with a full stop appended when it ends in a character above "." in code (a
// letter, a digit, a quote), as a sentence without one would; a message that ends in ".", ")" or
// another character below "." is shown as it is. A character outside ASCII counts as above ".".
// Throws nothing but std::bad_alloc.
std::string ShownText(std::string_view message);

} // namespace bitremap
