// SPDX-License-Identifier: MIT
#pragma once

// How an error that escaped an event handler is shown to the user.

#include <QFontMetrics>
#include <QRect>
#include <QString>

#include <string_view>

namespace bitremap {

// The message as the box shows it: a full stop is appended when the message ends in a character
// above "." in code, as a sentence-like message without one would. A text longer than limit
// keeps its first and last halves around an ellipsis, so that even a megabyte-long entry gives a
// box that fits on the screen and still shows how the quoted text starts and ends and what went
// wrong.
QString ErrorBoxText(std::string_view message, qsizetype limit);

// How many characters of text a box on screen can show whole, wrapped, in the font of metrics:
// as many lines as fit in most of the screen's height, each as wide as Qt lays a box's text out.
// Never fewer than 80.
qsizetype BoxCapacity(const QFontMetrics& metrics, const QRect& screen);

// text with a zero-width space after every character of each stretch of more than 60 characters
// that offers no place to break a line, such as a long number or file name, so that it wraps at
// the box's width. A path breaks at its slashes anyway and is left as it is.
QString Breakable(const QString& text);

// The application's title, used as the error box's caption: the executable's file name up to its
// first ".", every letter after the first in lower case.
QString ApplicationTitle(const QString& executablePath);

// Shows message in a modal box with an error icon and a single OK button, and returns once the
// user has closed it. The text can be selected and copied.
void ShowError(std::string_view message);

} // namespace bitremap
