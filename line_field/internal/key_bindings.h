// SPDX-License-Identifier: MIT
#pragma once

// The field's keys, as QLineEdit has them under the platform's key bindings: which key asks for
// what, and which keys the field keeps from the window's shortcuts.

#include <QtGlobal>

#include <functional>

class QKeyEvent;

namespace bitremap {

class LineFieldModel;

// What a key asks of a field.
struct KeyAction {
    enum Kind {
        // Not the field's key, such as Enter, which is left to the window.
        none,
        // The cursor goes to position, and with mark the selection follows it.
        move,
        undo,
        redo,
        selectAll,
        copy,
        cut,
        paste,
        // The primary selection's text, where the system has one.
        pasteSelection,
        backspace,
        deleteForward,
        deleteStartOfWord,
        deleteEndOfWord,
        // Ctrl+K and Ctrl+U of the X11 bindings, as in a terminal: the rest of the line, or all
        // of it, goes to the clipboard.
        cutEndOfLine,
        cutCompleteLine,
        // The key's text goes in as typed.
        type,
    };
    Kind kind = none;
    qsizetype position = 0;
    bool mark = false;

    friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

// How the arrow keys go through the line as it is drawn. Left and Right go back and forth in the
// order of the text, reversed in a right-to-left line; with a visual move style they go to the
// cursor positions left and right as drawn, which left and right tell.
struct LineDirection {
    bool rightToLeft = false;
    bool visual = false;
    std::function<qsizetype(qsizetype)> left, right;
};

// What key asks of a field that is in the state of model, in a line drawn as line is.
KeyAction ActionFor(const QKeyEvent& key, const LineFieldModel& model,
                    const LineDirection& line = {});

// The keys that QLineEdit keeps from the window's shortcuts while it has the focus: its editing
// and moving keys, and every key that types.
bool KeptFromShortcuts(const QKeyEvent& key);

} // namespace bitremap
