// SPDX-License-Identifier: MIT
#pragma once

// How an error that escaped an event handler is shown to the user.

#include <QString>

#include <string_view>

namespace bitremap {

// The message as the box shows it: a full stop is appended when the message ends in a character
// above "." in code, as a sentence-like message without one would. A word of more than 80
// characters, such as a quoted megabyte-long entry, and a text of more than 400 keep their
// first and last halves around an ellipsis, so that the box fits on a screen and still shows
// how the quoted text starts and ends and what went wrong.
QString ErrorBoxText(std::string_view message);

// The application's title, used as the error box's caption: the executable's file name up to its
// first ".", every letter after the first in lower case.
QString ApplicationTitle(const QString& executablePath);

// Shows message in a modal box with an error icon and a single OK button, and returns once the
// user has closed it. The text can be selected and copied.
void ShowError(std::string_view message);

} // namespace bitremap
