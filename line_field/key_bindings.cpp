// SPDX-License-Identifier: MIT
#include "line_field/internal/key_bindings.h"

#include "line_field/internal/line_field_model.h"

#include <QKeyEvent>

#include <algorithm>
#include <iterator>
#include <utility>

namespace bitremap {
namespace {

using Key = QKeySequence;

// With the Windows key bindings Left and Right step on from the cursor over a selection; with
// the others they drop the selection at its near end. Alt+Backspace undoes with the Windows
// bindings alone, which tells them apart through public API.
bool StepsFromCursorOverSelection() {
    // The key list is asked for at every call and not kept.
    return Key::keyBindings(Key::Undo).contains(Key(Qt::ALT | Qt::Key_Backspace));
}

qsizetype StartOfLine(const LineFieldModel&, const LineDirection&) {
    return 0;
}

qsizetype EndOfLine(const LineFieldModel& model, const LineDirection&) {
    return model.Text().size();
}

// Only visual movement fills in line.right and line.left, so line.visual has to be tested before
// either is called.
qsizetype CharacterRight(const LineFieldModel& model, const LineDirection& line) {
    if (line.visual)
        return line.right(model.Cursor());
    // In a right-to-left line the text runs on to the left, so Right goes back in the text: from
    // position 3, past a character one unit long, to 2.
    return line.rightToLeft ? model.PreviousCharacter() : model.NextCharacter();
}

qsizetype CharacterLeft(const LineFieldModel& model, const LineDirection& line) {
    if (line.visual)
        return line.left(model.Cursor());
    return line.rightToLeft ? model.NextCharacter() : model.PreviousCharacter();
}

// Where Right and Left take the cursor, which with a selection depends on the key bindings.
qsizetype RightOfCursor(const LineFieldModel& model, const LineDirection& line) {
    // With characters 1 to 4 selected and the cursor at 1, Right goes to 2 with the Windows
    // bindings and to 4 with the others. Both selection ends are offsets in text order, whichever
    // way the line runs.
    return model.HasSelection() && !StepsFromCursorOverSelection() ? model.SelectionEnd()
                                                                   : CharacterRight(model, line);
}

// The mirror of RightOfCursor: with 1 to 4 selected and the cursor at 4, Left goes to 3 with the
// Windows bindings and to 1 with the others.
qsizetype LeftOfCursor(const LineFieldModel& model, const LineDirection& line) {
    return model.HasSelection() && !StepsFromCursorOverSelection() ? model.SelectionStart()
                                                                   : CharacterLeft(model, line);
}

// Word steps go by the line's direction alone; visual movement changes only the character steps.
qsizetype WordRight(const LineFieldModel& model, const LineDirection& line) {
    return line.rightToLeft ? model.PreviousWord() : model.NextWord();
}

qsizetype WordLeft(const LineFieldModel& model, const LineDirection& line) {
    return line.rightToLeft ? model.NextWord() : model.PreviousWord();
}

// Where a key that moves the cursor takes it, and whether it extends the selection.
struct CursorKey {
    Key::StandardKey key;
    bool mark;
    // One signature serves the whole table, which is why StartOfLine and EndOfLine take parameters
    // they do not use.
    qsizetype (*target)(const LineFieldModel&, const LineDirection&);
};

// The selecting rows name CharacterRight and CharacterLeft directly: an extended selection has to
// grow or shrink by one step from the cursor, and RightOfCursor could jump to its end instead.
constexpr CursorKey kCursorKeys[] = {
    {Key::MoveToStartOfLine, false, StartOfLine},   {Key::MoveToStartOfBlock, false, StartOfLine},
    {Key::MoveToEndOfLine, false, EndOfLine},       {Key::MoveToEndOfBlock, false, EndOfLine},
    {Key::SelectStartOfLine, true, StartOfLine},    {Key::SelectStartOfBlock, true, StartOfLine},
    {Key::SelectEndOfLine, true, EndOfLine},        {Key::SelectEndOfBlock, true, EndOfLine},
    {Key::MoveToNextChar, false, RightOfCursor},    {Key::SelectNextChar, true, CharacterRight},
    {Key::MoveToPreviousChar, false, LeftOfCursor}, {Key::SelectPreviousChar, true, CharacterLeft},
    {Key::MoveToNextWord, false, WordRight},        {Key::SelectNextWord, true, WordRight},
    {Key::MoveToPreviousWord, false, WordLeft},     {Key::SelectPreviousWord, true, WordLeft},
};

constexpr std::pair<Key::StandardKey, KeyAction::Kind> kEditKeys[] = {
    {Key::Copy, KeyAction::copy},
    {Key::Undo, KeyAction::undo},
    {Key::Redo, KeyAction::redo},
    {Key::SelectAll, KeyAction::selectAll},
    {Key::Paste, KeyAction::paste},
    {Key::Cut, KeyAction::cut},
    {Key::Delete, KeyAction::deleteForward},
    {Key::DeleteEndOfWord, KeyAction::deleteEndOfWord},
    {Key::DeleteStartOfWord, KeyAction::deleteStartOfWord},
    {Key::DeleteEndOfLine, KeyAction::cutEndOfLine},
    {Key::DeleteCompleteLine, KeyAction::cutCompleteLine},
};

// The first character decides for the whole text of the key.
bool TypesText(const QKeyEvent& key) {
    const QString typed = key.text();
    if (typed.isEmpty())
        return false;
    const QChar c = typed.at(0);
    // Format characters, such as the zero width joiner, have to pass before the modifiers are
    // looked at, since some keyboards make them with Ctrl+Shift.
    if (c.category() == QChar::Other_Format)
        return true;
    // Ctrl and Ctrl+Shift make no text; AltGr, which some keyboards send as Ctrl+Alt, does.
    if (key.modifiers() == Qt::ControlModifier ||
        key.modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    // Half of a surrogate pair does not count as printable, so a character such as U+1F600, which
    // arrives as D83D DE00, is let in by the last test. Control characters, such as that of
    // Escape, fail all three.
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && typed.size() > 1 && typed.at(1).isLowSurrogate());
}

} // namespace

// The first match wins, so the order of the steps is part of the bindings: standard keys come
// before plain Backspace, and text is tried last.
KeyAction ActionFor(const QKeyEvent& key, const LineFieldModel& model, const LineDirection& line) {
    // No action leaves the key to the parent widget, such as a dialog that presses its default
    // button on Enter.
    if (key.key() == Qt::Key_Enter || key.key() == Qt::Key_Return)
        return {};
    // Ctrl+Shift+Insert, a paste of the X11 bindings alone, pastes the primary selection.
    if (key.matches(Key::Paste) && key.key() == Qt::Key_Insert &&
        key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
        return {KeyAction::pasteSelection};
    for (const auto& [standard, kind] : kEditKeys) {
        if (key.matches(standard))
            return {kind};
    }
    for (const CursorKey& move : kCursorKeys) {
        if (key.matches(move.key))
            return {KeyAction::move, move.target(model, line), move.mark};
    }
    // Backspace with Ctrl and any other modifier still deletes a word, as in QLineEdit.
    if (key.key() == Qt::Key_Backspace && (key.modifiers() & Qt::ControlModifier))
        return {KeyAction::deleteStartOfWord};
    // This has to stay below the tables, because Alt+Backspace may be bound to Undo. What is left,
    // Shift+Backspace included, deletes backwards.
    if (key.key() == Qt::Key_Backspace)
        return {KeyAction::backspace};
    if (TypesText(key))
        return {KeyAction::type};
    return {};
}

// Answers for the moment before shortcuts are tried; a key kept here comes back to the field as an
// ordinary key press.
bool KeptFromShortcuts(const QKeyEvent& key) {
    static constexpr Key::StandardKey kKept[] = {
        Key::Copy,
        Key::MoveToNextWord,
        Key::MoveToPreviousWord,
        Key::MoveToStartOfLine,
        Key::MoveToEndOfLine,
        Key::MoveToStartOfDocument,
        Key::MoveToEndOfDocument,
        Key::SelectNextWord,
        Key::SelectPreviousWord,
        Key::SelectStartOfLine,
        Key::SelectEndOfLine,
        Key::SelectStartOfBlock,
        Key::SelectEndOfBlock,
        Key::SelectStartOfDocument,
        Key::SelectAll,
        Key::SelectEndOfDocument,
        Key::Paste,
        Key::Cut,
        Key::Redo,
        Key::Undo,
        Key::DeleteCompleteLine,
    };
    if (std::any_of(std::begin(kKept), std::end(kKept),
                    [&key](Key::StandardKey kept) { return key.matches(kept); }))
        return true;
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    // The modifiers are compared as a whole, so Ctrl+B, which is not in the list above, stays free
    // for a shortcut, while B and Shift+B are kept for typing.
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier &&
        modifiers != Qt::KeypadModifier)
        return false;
    switch (key.key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        // Keys that stand for characters have their Unicode value as code, such as 0x41 for A, and
        // lie below Key_Escape, where the codes of the special keys begin. The editing keys above
        // lie beyond it and so are named one by one.
        return key.key() < Qt::Key_Escape;
    }
}

} // namespace bitremap
