// SPDX-License-Identifier: MIT
#include "window/line_field.h"

#include "window/line_field_accessible.h"
#include "window/text_segments.h"

#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextCharFormat>
#include <QTextLine>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace bitremap {
namespace {

// The space QLineEdit leaves between its contents rectangle and the text.
constexpr int kHorizontalMargin = 2;
// Goes into the size hints alone; LineRect() centres the line in whatever height the style leaves.
constexpr int kVerticalMargin = 1;
// Characters laid out beyond each edge of the field, so that the glyphs cut by an edge are
// drawn whole and a shaped script has its neighbours.
constexpr qsizetype kStretchContext = 8;
// How much text around the cursor an input method sees.
constexpr qsizetype kSurroundingText = 1024;
// In milliseconds, between two steps of ScrollWhileDragging().
constexpr int kDragScrollInterval = 50;

const QString kPlainText = QStringLiteral("text/plain");
// Wayland clients ask for this one; one that does not get it copies the text again and again.
const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");

// Text on the clipboard that is copied out of the field's (shared, never copied) text only when
// a program asks for it, so that selecting or copying millions of characters costs nothing.
class TextOnRequest : public QMimeData {
public:
    TextOnRequest(QString whole, qsizetype start, qsizetype length)
        : whole_(std::move(whole)), start_(start), length_(length) {}

    QStringList formats() const override { return {kPlainText, kUtf8Text}; }
    bool hasFormat(const QString& mimeType) const override {
        return mimeType == kPlainText || mimeType == kUtf8Text;
    }

protected:
    // A format that is not offered gives an invalid QVariant. For the two that are, the stretch is
    // copied out here, when a program asks for it.
    QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        if (!hasFormat(mimeType))
            return {};
        return whole_.mid(start_, length_);
    }

private:
    // Shares the field's text as it was at the copy. A later edit in the field detaches the
    // field's own string from it, so start_ and length_ go on fitting this one.
    QString whole_;
    qsizetype start_, length_;
};

// Characters up to here are drawn the same with shaping and without.
bool NeedsShaping(QStringView text) {
    // The bound is where the combining marks begin: "é" as the single character U+00E9 needs no
    // shaping, "e" followed by U+0301 does.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0300; });
}

// Puts one space for one character and drops none, so that an offset in the shown text is the same
// offset in the field's text. VisibleStretch() and the methods that map between x and position
// rely on that.
QString ShownText(QStringView text) {
    QString shown = text.toString();
    for (QChar& c : shown) {
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return shown;
}

// text with each line break turned into one space and its zero characters left out.
QString AsOneLine(const QString& text) {
    QString line;
    // The result is at most as long as text, so one allocation is enough. "a\r\nb" becomes "a b",
    // while "a\n\nb" holds two breaks and gets two spaces.
    line.reserve(text.size());
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text.at(k);
        // CR LF is one line break: its LF gives the space.
        if (c == u'\r' && k + 1 < text.size() && text.at(k + 1) == u'\n')
            continue;
        if (c == u'\r' || c == u'\n')
            line += u' ';
        else if (!c.isNull())
            line += c;
    }
    return line;
}

// QString moves the characters after an edit, and only those, whichever end of the text is nearer;
// a text that is replaced whole is shared with the undo step that holds it, not copied.
void ReplaceIn(QString& text, qsizetype position, qsizetype length, const QString& inserted) {
    // The test for the whole text comes first and also takes an insertion into an empty text,
    // where length and size are both 0. The stretch must lie inside the text.
    if (length == text.size())
        text = inserted;
    else if (length == 0)
        text.insert(position, inserted);
    else if (inserted.isEmpty())
        text.remove(position, length);
    else
        text.replace(position, length, inserted);
}

// True where a cut would part a surrogate pair, or a mark from the letter it sits on. Both ends of
// the text count as boundaries, which is what stops the loops in VisibleStretch() that step
// outwards.
bool IsInsideCharacter(const QString& text, qsizetype position) {
    if (position <= 0 || position >= text.size())
        return false;
    const QChar c = text.at(position);
    return c.isLowSurrogate() || c.category() == QChar::Mark_NonSpacing ||
           c.category() == QChar::Mark_Enclosing;
}

// With the Windows key bindings Left and Right step on from the cursor over a selection; with
// the others they drop the selection at its near end. Alt+Backspace undoes with the Windows
// bindings alone, which tells them apart through public API.
bool StepsFromCursorOverSelection() {
    return QKeySequence::keyBindings(QKeySequence::Undo)
        .contains(QKeySequence(Qt::ALT | Qt::Key_Backspace));
}

QString WithShortcut(const char* text, QKeySequence::StandardKey key) {
    // The texts are looked up under QLineEdit's name, so that Qt's own translations supply them. A
    // menu shows what follows the tab in its shortcut column.
    QString label = QCoreApplication::translate("QLineEdit", text);
    if (!QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
        label += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    return label;
}

} // namespace

LineField::LineField(QWidget* parent) : QWidget(parent), index_(ShownFont(false)) {
    InstallLineFieldAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // With key compression one key event may carry several characters, so HandleKey() inserts the
    // event's whole text and not just its first character.
    setAttribute(Qt::WA_KeyCompression);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    index_.Replaced(text_, 0, 0, 0);
}

LineField::~LineField() = default;

// Starts afresh: the undo steps go, so undo can't bring back the old text, and the cursor goes to
// the end. Use replaceText() for a change the user can undo.
void LineField::setText(const QString& text) {
    const QString old = text_;
    text_ = text;
    preedit_.clear();
    steps_.clear();
    undoneFrom_ = 0;
    Separate();
    cursor_ = selectionStart_ = selectionEnd_ = text_.size();
    // The index must know the new text before CursorMoved(), whose input-method update asks for
    // the cursor's rectangle and so measures through the index.
    TextChanged(0, old.size(), text_.size());
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, old, text_);
        QAccessible::updateAccessibility(&event);
    }
    CursorMoved();
}

// A position after the end is ignored, a negative one means the start: in a text of 5, 6 does
// nothing and -1 moves to 0.
void LineField::setCursorPosition(int position) {
    if (position <= text_.size())
        MoveCursor(std::max(position, 0), false);
}

// Selects the whole text and removes it as an edit, which keeps it undoable, unlike setText().
// With an empty text nothing is selected and no step is added.
void LineField::clear() {
    preedit_.clear();
    // The cursor stays where it is for undo to bring back, as QLineEdit's does.
    selectionStart_ = 0;
    selectionEnd_ = text_.size();
    RemoveSelection(EditKind::other);
}

QString LineField::selectedText() const {
    return text_.mid(selectionStart_, selectionEnd_ - selectionStart_);
}

int LineField::selectionStart() const {
    return hasSelectedText() ? static_cast<int>(selectionStart_) : -1;
}

int LineField::selectionEnd() const {
    return hasSelectedText() ? static_cast<int>(selectionEnd_) : -1;
}

// A positive length leaves the cursor at the right end, a negative one at the left:
// setSelection(3, -2) selects 1 to 3 with the cursor at 1. Length 0 drops the selection and places
// the cursor. A start outside the text changes nothing.
void LineField::setSelection(int start, int length) {
    if (start < 0 || start > text_.size())
        return;
    Separate();
    if (length > 0) {
        selectionStart_ = start;
        // Widened before the addition, so that a start and length near int's maximum can't
        // overflow. A length past the end is cut: start 3 and length 10 in a text of 5 select 3 to
        // 5.
        selectionEnd_ = std::min<qsizetype>(qsizetype{start} + length, text_.size());
        cursor_ = selectionEnd_;
    } else if (length < 0) {
        selectionStart_ = std::max(0, start + length);
        selectionEnd_ = start;
        cursor_ = selectionStart_;
    } else {
        selectionStart_ = selectionEnd_ = cursor_ = start;
    }
    SelectionChanged();
    CursorMoved();
}

void LineField::deselect() {
    MoveCursor(cursor_, false);
}

void LineField::selectAll() {
    Separate();
    selectionStart_ = 0;
    selectionEnd_ = cursor_ = text_.size();
    SelectionChanged();
    CursorMoved();
}

void LineField::backspace() {
    if (hasSelectedText())
        return RemoveSelection(EditKind::backspace);
    if (cursor_ == 0)
        return;
    // Takes one code unit, or both halves of a surrogate pair. A combining mark goes alone and
    // leaves its letter, whereas del() removes up to the next cursor position, letter and marks
    // together.
    qsizetype from = cursor_ - 1;
    if (from > 0 && text_.at(from).isLowSurrogate() && text_.at(from - 1).isHighSurrogate())
        --from;
    Replace(from, cursor_, QString(), EditKind::backspace);
}

// At the end of the text with nothing selected this does nothing, so no empty step reaches the
// undo list.
void LineField::del() {
    if (hasSelectedText())
        return RemoveSelection(EditKind::forwardDelete);
    if (cursor_ < text_.size())
        Replace(cursor_, NextCursorPosition(cursor_, QTextLayout::SkipCharacters), QString(),
                EditKind::forwardDelete);
}

void LineField::cut() {
    if (!hasSelectedText())
        return;
    // Must come before the removal, which leaves no selection to copy.
    copy();
    RemoveSelection(EditKind::other);
}

void LineField::copy() const {
    CopyTo(QClipboard::Clipboard);
}

void LineField::paste() {
    PasteFrom(QClipboard::Clipboard);
}

void LineField::CopyTo(QClipboard::Mode mode) const {
    // The clipboard takes ownership of the data object. Without a selection it keeps what it
    // holds, and the primary selection is written only on platforms that have one.
    if (hasSelectedText() &&
        (mode == QClipboard::Clipboard || QGuiApplication::clipboard()->supportsSelection()))
        QGuiApplication::clipboard()->setMimeData(
            new TextOnRequest(text_, selectionStart_, selectionEnd_ - selectionStart_), mode);
}

void LineField::PasteFrom(QClipboard::Mode mode) {
    const QString pasted = Incoming(QGuiApplication::clipboard()->text(mode));
    // An empty clipboard with a selection still goes on and removes the selected text.
    if (pasted.isEmpty() && !hasSelectedText())
        return;
    InsertAsOneStep(pasted);
}

QString LineField::Incoming(const QString& text) const {
    return insertsAsOneLine_ ? AsOneLine(text) : text;
}

void LineField::InsertAsOneStep(const QString& inserted) {
    ReplaceAsOneStep(selectionStart_, selectionEnd_, inserted);
}

// Separated on both sides, so that the change neither joins the typing before it nor takes in the
// typing after it: one undo reverts exactly this change.
void LineField::ReplaceAsOneStep(qsizetype from, qsizetype to, const QString& inserted) {
    Separate();
    Replace(from, to, inserted, EditKind::other);
    Separate();
}

// The ends may come in either order and are clamped to the text: replaceText(9, 2, "x") in a text
// of 5 replaces 2 to 5. The cursor ends up after the inserted text.
void LineField::replaceText(int from, int to, const QString& text) {
    const auto place = [this](int offset) {
        return std::clamp<qsizetype>(offset, 0, text_.size());
    };
    ReplaceAsOneStep(place(std::min(from, to)), place(std::max(from, to)), Incoming(text));
}

void LineField::undo() {
    if (!isUndoAvailable())
        return;
    // Edits are reverted last to first, because each position was recorded in the text its
    // predecessors had left. With "a" typed at 0 and "b" at 1, "b" must go first.
    const UndoStep& step = steps_[--undoneFrom_];
    for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit)
        Apply(*edit, false);
    cursor_ = step.cursorBefore;
    selectionStart_ = step.selectionStartBefore;
    selectionEnd_ = step.selectionEndBefore;
    Separate();
    SelectionChanged();
    CursorMoved();
}

// Repeats the first undone step. Steps before undoneFrom_ are in effect, those from it on are
// undone.
void LineField::redo() {
    if (!isRedoAvailable())
        return;
    const UndoStep& step = steps_[undoneFrom_++];
    for (const Edit& edit : step.edits)
        Apply(edit, true);
    // As QLineEdit does: where a later step follows, the cursor and selection become what they
    // were just before it, such as the word that Ctrl+Backspace was about to delete; else the
    // cursor goes after the last edit.
    if (undoneFrom_ < steps_.size()) {
        const UndoStep& next = steps_[undoneFrom_];
        selectionStart_ = next.selectionStartBefore;
        selectionEnd_ = next.selectionEndBefore;
        // Backspace takes the cursor back over the character before it removes it.
        const bool backOverCharacter =
            next.kind == EditKind::backspace && selectionStart_ == selectionEnd_;
        cursor_ = backOverCharacter ? next.edits.front().position : next.cursorBefore;
        if (backOverCharacter)
            selectionStart_ = selectionEnd_ = cursor_;
    } else {
        // After "abc" typed as three edits, the last has position 2 and one character, which puts
        // the cursor at 3.
        const Edit& last = step.edits.back();
        cursor_ = selectionStart_ = selectionEnd_ = last.position + last.inserted.size();
    }
    Separate();
    SelectionChanged();
    CursorMoved();
}

// Plays an edit in either direction by swapping what goes and what comes. It touches neither
// cursor, selection nor the list of steps, so undo() and redo() can hold a reference to a step
// while calling it and set the cursor afterwards.
void LineField::Apply(const Edit& edit, bool forward) {
    const QString& gone = forward ? edit.removed : edit.inserted;
    const QString& added = forward ? edit.inserted : edit.removed;
    ReplaceIn(text_, edit.position, gone.size(), added);
    TextChanged(edit.position, gone.size(), added.size());
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, static_cast<int>(edit.position), gone, added);
        QAccessible::updateAccessibility(&event);
    }
}

// The path of each new edit: it decides whether the edit joins the last undo step, records it,
// applies it and puts the cursor after the inserted text with nothing selected. An edit that
// neither removes nor inserts leaves no trace. The range must be ordered and inside the text.
void LineField::Replace(qsizetype from, qsizetype to, const QString& inserted, EditKind kind) {
    if (from == to && inserted.isEmpty())
        return;
    // Edits of one kind in a row share a step, so that a typed word is undone at once;
    // EditKind::other stays apart. Typing also joins a step that has just removed a selection, so
    // undo brings the selected text back in one go. This must be worked out before the resize
    // below, which would make undoneFrom_ equal to the size in any case.
    const bool joins = !separated_ && kind != EditKind::other && undoneFrom_ == steps_.size() &&
                       !steps_.empty() &&
                       (steps_.back().kind == kind ||
                        (kind == EditKind::typing && steps_.back().removedSelection));
    // Drops the undone steps: after a new edit there is nothing left to redo.
    steps_.resize(undoneFrom_);
    if (joins) {
        steps_.back().kind = kind;
        steps_.back().removedSelection = false;
    } else {
        // Holds the cursor and selection from before the edit, for undo() to restore. A joined
        // edit keeps those of the step's first edit.
        steps_.push_back({kind, {}, cursor_, selectionStart_, selectionEnd_});
    }
    // The removed text is taken before Apply() changes text_.
    Edit edit{from, text_.mid(from, to - from), inserted};
    Apply(edit, true);
    steps_.back().edits.push_back(std::move(edit));
    undoneFrom_ = steps_.size();
    separated_ = false;
    // Read before the next line collapses the selection, so that listeners hear of a selection's
    // end but not of a mere cursor move.
    const bool hadSelection = hasSelectedText();
    cursor_ = selectionStart_ = selectionEnd_ = from + inserted.size();
    if (hadSelection)
        SelectionChanged();
    CursorMoved();
}

// Begins a step of its own even after edits of the same kind. The mark it sets lets typing that
// follows join that step.
void LineField::RemoveSelection(EditKind kind) {
    if (!hasSelectedText())
        return;
    Separate();
    Replace(selectionStart_, selectionEnd_, QString(), kind);
    // The list can't be empty here: the selection held text, so Replace() has added a step.
    steps_.back().removedSelection = true;
}

// The new revision makes the stretch that VisibleStretch() keeps stale, even if the visible range
// has the same ends as before. Any change of text_ must pass through here, or the index measures
// the wrong text.
void LineField::TextChanged(qsizetype position, qsizetype removed, qsizetype inserted) {
    ++revision_;
    index_.Replaced(text_, position, removed, inserted);
    ResetBlink();
    update();
}

// With mark the selection runs from its anchor to position; without it the selection is dropped. A
// move to another place ends the run of edits that share an undo step.
void LineField::MoveCursor(qsizetype position, bool mark) {
    if (position != cursor_)
        Separate();
    const bool selectionChanges = mark || hasSelectedText();
    if (mark) {
        // The anchor is the end of the selection away from the cursor. With 3 to 7 selected and
        // the cursor at 7, moving to 6 gives 3 to 6; with the cursor at 3, moving to 5 gives 5 to
        // 7. Without a selection the old cursor is the anchor.
        qsizetype anchor = cursor_;
        if (hasSelectedText() && cursor_ == selectionStart_)
            anchor = selectionEnd_;
        else if (hasSelectedText() && cursor_ == selectionEnd_)
            anchor = selectionStart_;
        selectionStart_ = std::min(anchor, position);
        selectionEnd_ = std::max(anchor, position);
    } else {
        selectionStart_ = selectionEnd_ = position;
    }
    cursor_ = position;
    if (selectionChanges)
        SelectionChanged();
    CursorMoved();
}

void LineField::SelectionChanged() {
    // Whether the cursor blinks can depend on there being a selection.
    UpdateBlinking();
    update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, static_cast<int>(selectionStart_),
                                            static_cast<int>(selectionEnd_));
        event.setCursorPosition(static_cast<int>(cursor_));
        QAccessible::updateAccessibility(&event);
    }
}

void LineField::CursorMoved() {
    ResetBlink();
    update();
    // An input method follows the focused field alone, so another field's changes are not
    // announced to it.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this, static_cast<int>(cursor_));
        QAccessible::updateAccessibility(&event);
    }
}

// Word and character boundaries as QLineEdit finds them, by a QTextLayout of the text around
// position, widened until the boundary lies inside it.
qsizetype LineField::NextCursorPosition(qsizetype position, QTextLayout::CursorMode mode) const {
    // The reach grows from 64 to 512 to 4096 characters and so on. A boundary found at the very
    // end of the cut-out text may be just the cut, so it counts only where that is also the end of
    // the whole text. Short words thus cost little however long the text is.
    for (qsizetype reach = 64;; reach *= 8) {
        const qsizetype from =
            ViewStartBefore(text_, std::max<qsizetype>(0, position - kStretchContext));
        const qsizetype to = std::min(text_.size(), position + reach);
        const QTextLayout layout(text_.mid(from, to - from));
        const qsizetype next = from + layout.nextCursorPosition(position - from, mode);
        if (next < to || to == text_.size())
            return next;
    }
}

qsizetype LineField::PreviousCursorPosition(qsizetype position,
                                            QTextLayout::CursorMode mode) const {
    // The mirror image: a result at the start of the cut-out text counts only if that is the start
    // of the whole text. Some characters after position are laid out too, so that the boundary at
    // position has its right-hand context.
    for (qsizetype reach = 64;; reach *= 8) {
        const qsizetype from = ViewStartBefore(text_, std::max<qsizetype>(0, position - reach));
        const qsizetype to = std::min(text_.size(), position + kStretchContext);
        const QTextLayout layout(text_.mid(from, to - from));
        const qsizetype previous = from + layout.previousCursorPosition(position - from, mode);
        if (previous > from || from == 0)
            return previous;
    }
}

// As QLineEdit does it: the selection grows to the word's edge from its far end, and only what it
// then holds goes, so that with a selection whose cursor is already at that edge nothing does.
void LineField::DeleteStartOfWord() {
    MoveCursor(PreviousCursorPosition(cursor_, QTextLayout::SkipWords), true);
    if (hasSelectedText())
        del();
}

void LineField::DeleteEndOfWord() {
    MoveCursor(NextCursorPosition(cursor_, QTextLayout::SkipWords), true);
    if (hasSelectedText())
        del();
}

// Ctrl+K and Ctrl+U of the X11 key bindings, as in a terminal: the rest of the line, or all of
// it, goes to the clipboard.
void LineField::DeleteEndOfLine() {
    // The length is larger than the rest of the line, and setSelection() cuts it at the end. With
    // the cursor already at the end nothing is selected, so copy() and del() do nothing and the
    // clipboard keeps its content.
    setSelection(static_cast<int>(cursor_), static_cast<int>(text_.size()));
    copy();
    del();
}

void LineField::DeleteCompleteLine() {
    selectAll();
    copy();
    del();
}

void LineField::SelectWordAt(qsizetype position) {
    // Looks back from one character further on, since a search from a word's first letter would
    // find the word before. In "ab cd", position 3 looks back from 4 and finds 3.
    const qsizetype next = std::min(position + 1, text_.size());
    const qsizetype start = PreviousCursorPosition(next, QTextLayout::SkipWords);
    MoveCursor(start, false);
    qsizetype end = NextCursorPosition(start, QTextLayout::SkipWords);
    // The next word's start lies after the spaces, which don't belong to the selection: for
    // position 0 in "ab cd" the end goes from 3 back to 2. It does not go back past position
    // itself.
    while (end > position && text_.at(end - 1).isSpace())
        --end;
    MoveCursor(end, true);
}

// Tells a key that types from one that doesn't by the first character of its text.
bool LineField::AcceptsAsText(const QKeyEvent* event) const {
    const QString typed = event->text();
    if (typed.isEmpty())
        return false;
    const QChar c = typed.at(0);
    // Format characters, such as the zero-width non-joiner, don't count as printable. They are let
    // through before the modifiers are looked at, so also with Ctrl held.
    if (c.category() == QChar::Other_Format)
        return true;
    // Ctrl and Ctrl+Shift make no text; AltGr, which some keyboards send as Ctrl+Alt, does.
    if (event->modifiers() == Qt::ControlModifier ||
        event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    // isPrint() is false for private-use characters and for a lone half of a surrogate pair, so
    // both are let in by name, the latter only as a whole pair.
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && typed.size() > 1 && typed.at(1).isLowSurrogate());
}

bool LineField::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride &&
        OverridesShortcut(*static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt deliver the key to the field as a key press and not
        // trigger the shortcut bound to it.
        event->accept();
        return true;
    }
    // Any key shows the cursor again at once, also one that does nothing, as in QLineEdit.
    if (event->type() == QEvent::KeyRelease)
        UpdateBlinking();
    return QWidget::event(event);
}

// The keys that QLineEdit keeps from the window's shortcuts while it has the focus: its
// editing and moving keys, and every key that types.
bool LineField::OverridesShortcut(const QKeyEvent& key) {
    using Key = QKeySequence;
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
    // The comparison is with whole sets of modifiers: a key with Ctrl or Alt that is not in the
    // table above stays with the window.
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
        // Keys that stand for characters have their code point as number, below Key_Escape;
        // Escape, the function keys and other special keys start there. So A is kept, F5 is not.
        return key.key() < Qt::Key_Escape;
    }
}

// A key the field does not use is ignored, which passes it on to the parent widget.
void LineField::keyPressEvent(QKeyEvent* event) {
    // Enter is left to the window, as QLineEdit leaves it.
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return || !HandleKey(event)) {
        event->ignore();
        return;
    }
    event->accept();
    // A selection made or extended by key reaches the primary selection as one made with the mouse
    // does.
    if (hasSelectedText())
        CopyTo(QClipboard::Selection);
}

// Where a key that moves the cursor takes it, and whether it extends the selection.
struct LineField::CursorKey {
    QKeySequence::StandardKey key;
    bool mark;
    // Computes the new position without moving; MoveCursor() still needs the old cursor to find
    // the anchor.
    qsizetype (LineField::*target)() const;
};

qsizetype LineField::LineStart() const {
    return 0;
}

qsizetype LineField::LineEnd() const {
    return text_.size();
}

qsizetype LineField::NextCharacter() const {
    return NextCursorPosition(cursor_, QTextLayout::SkipCharacters);
}

qsizetype LineField::PreviousCharacter() const {
    return PreviousCursorPosition(cursor_, QTextLayout::SkipCharacters);
}

qsizetype LineField::RightOfCursor() const {
    // With 2 to 5 selected and the cursor at 5, Right goes to 5 and drops the selection, or to 6
    // where the bindings step from the cursor.
    return hasSelectedText() && !StepsFromCursorOverSelection() ? selectionEnd_ : NextCharacter();
}

qsizetype LineField::LeftOfCursor() const {
    return hasSelectedText() && !StepsFromCursorOverSelection() ? selectionStart_
                                                                : PreviousCharacter();
}

qsizetype LineField::NextWord() const {
    return NextCursorPosition(cursor_, QTextLayout::SkipWords);
}

qsizetype LineField::PreviousWord() const {
    return PreviousCursorPosition(cursor_, QTextLayout::SkipWords);
}

// Tries copying, then the editing keys, the moving keys, Backspace and at last typing; the first
// match wins. False means that the key did nothing here.
bool LineField::HandleKey(QKeyEvent* event) {
    using Key = QKeySequence;
    static constexpr CursorKey kCursorKeys[] = {
        {Key::MoveToStartOfLine, false, &LineField::LineStart},
        {Key::MoveToStartOfBlock, false, &LineField::LineStart},
        {Key::MoveToEndOfLine, false, &LineField::LineEnd},
        {Key::MoveToEndOfBlock, false, &LineField::LineEnd},
        {Key::SelectStartOfLine, true, &LineField::LineStart},
        {Key::SelectStartOfBlock, true, &LineField::LineStart},
        {Key::SelectEndOfLine, true, &LineField::LineEnd},
        {Key::SelectEndOfBlock, true, &LineField::LineEnd},
        {Key::MoveToNextChar, false, &LineField::RightOfCursor},
        {Key::SelectNextChar, true, &LineField::NextCharacter},
        {Key::MoveToPreviousChar, false, &LineField::LeftOfCursor},
        {Key::SelectPreviousChar, true, &LineField::PreviousCharacter},
        {Key::MoveToNextWord, false, &LineField::NextWord},
        {Key::SelectNextWord, true, &LineField::NextWord},
        {Key::MoveToPreviousWord, false, &LineField::PreviousWord},
        {Key::SelectPreviousWord, true, &LineField::PreviousWord},
    };
    static const std::pair<Key::StandardKey, void (LineField::*)()> kEditKeys[] = {
        {Key::Undo, &LineField::undo},
        {Key::Redo, &LineField::redo},
        {Key::SelectAll, &LineField::selectAll},
        {Key::Paste, &LineField::paste},
        {Key::Cut, &LineField::cut},
        {Key::Delete, &LineField::del},
        {Key::DeleteEndOfWord, &LineField::DeleteEndOfWord},
        {Key::DeleteStartOfWord, &LineField::DeleteStartOfWord},
        {Key::DeleteEndOfLine, &LineField::DeleteEndOfLine},
        {Key::DeleteCompleteLine, &LineField::DeleteCompleteLine},
    };
    // copy() changes nothing in the field, so it is no entry of the table of edits.
    if (event == Key::Copy) {
        copy();
        return true;
    }
    // Ctrl+Shift+Insert, a paste of the X11 bindings alone, pastes the primary selection.
    if (event == Key::Paste && event->key() == Qt::Key_Insert &&
        event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // Must be tested before the table below, where the same key would match Paste and take the
        // ordinary clipboard.
        PasteFrom(QClipboard::Selection);
        return true;
    }
    // The comparison asks for the platform's bindings, so one entry can stand for several key
    // combinations.
    for (const auto& [key, edit] : kEditKeys) {
        if (event == key) {
            (this->*edit)();
            return true;
        }
    }
    for (const CursorKey& move : kCursorKeys) {
        if (event == move.key) {
            MoveCursor((this->*move.target)(), move.mark);
            return true;
        }
    }
    // Backspace with Ctrl and any other modifier still deletes a word, as in QLineEdit.
    if (event->key() == Qt::Key_Backspace && (event->modifiers() & Qt::ControlModifier))
        DeleteStartOfWord();
    else if (event->key() == Qt::Key_Backspace)
        backspace();
    else if (AcceptsAsText(event))
        Replace(selectionStart_, selectionEnd_, event->text(), EditKind::typing);
    else
        return false;
    return true;
}

// Commits first and composes afterwards, because the new preedit text belongs at the cursor the
// commit leaves. The preedit text stays outside text_ and the undo steps until it is committed.
void LineField::inputMethodEvent(QInputMethodEvent* event) {
    const bool replaces = !event->commitString().isEmpty() || event->replacementLength() > 0;
    if (replaces) {
        // A commit replaces the selection, else the stretch around the cursor it names.
        qsizetype from = selectionStart_, to = selectionEnd_;
        if (!hasSelectedText()) {
            // The start counts from the cursor and may be negative: with the cursor at 10, start
            // -3 and length 3 replace 7 to 10. Both ends are held inside the text.
            from = std::clamp<qsizetype>(cursor_ + event->replacementStart(), 0, text_.size());
            to = std::min(from + event->replacementLength(), text_.size());
        }
        Separate();
        Replace(from, to, Incoming(event->commitString()), EditKind::other);
    }
    preedit_ = event->preeditString();
    // Stands after the preedit text unless an attribute below names another place.
    preeditCursor_ = static_cast<int>(preedit_.size());
    preeditFormats_.clear();
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            preeditCursor_ = attribute.start;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            if (format.isValid())
                preeditFormats_.append({attribute.start, attribute.length, format});
        } else if (attribute.type == QInputMethodEvent::Selection && preedit_.isEmpty()) {
            // Positions in the text can be taken as they are only while nothing is being composed.
            setSelection(attribute.start, attribute.length);
        }
    }
    // The preedit text is part of the layout, but text_ may be unchanged, so the kept stretch has
    // to be made stale by hand.
    ++revision_;
    ResetBlink();
    update();
}

QVariant LineField::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The input method sees a window of the text that starts here, and relative positions count
    // from it. With the cursor at 5000 the window starts at 3976, and the cursor's position in it
    // is 1024.
    const qsizetype around = std::max<qsizetype>(0, cursor_ - kSurroundingText);
    const qsizetype anchor = cursor_ == selectionStart_ ? selectionEnd_ : selectionStart_;
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return cursorRect();
    case Qt::ImAnchorRectangle:
        // At the end of the text or out of view the anchor has an empty rectangle, and the union
        // is then the cursor's own.
        return characterRect(static_cast<int>(anchor)).united(cursorRect());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return static_cast<int>(cursor_ - around);
    case Qt::ImAbsolutePosition:
        return static_cast<int>(cursor_);
    case Qt::ImAnchorPosition:
        // An anchor before the window is reported at its start: 3000 with a window from 3976 gives
        // 0.
        return static_cast<int>(std::max(anchor, around) - around);
    case Qt::ImSurroundingText:
        return text_.mid(around, 2 * kSurroundingText);
    case Qt::ImCurrentSelection:
        // The part of the selection inside the window, so that selecting millions of characters
        // does not send them all.
        return text_.mid(std::max(selectionStart_, around),
                         std::min(selectionEnd_, around + 2 * kSurroundingText) -
                             std::max(selectionStart_, around));
    case Qt::ImTextBeforeCursor:
        return text_.mid(around, cursor_ - around);
    case Qt::ImTextAfterCursor:
        return text_.mid(cursor_, kSurroundingText);
    case Qt::ImMaximumTextLength:
        return std::numeric_limits<int>::max();
    case Qt::ImHints:
        return static_cast<int>(inputMethodHints());
    case Qt::ImReadOnly:
        return false;
    default:
        return QWidget::inputMethodQuery(query);
    }
}

int LineField::cursorPositionAt(const QPoint& point) const {
    return static_cast<int>(PositionAtX(point.x()));
}

qsizetype LineField::PositionAtX(int x) const {
    // LineRect() may replace the kept stretch, so it is called before the reference is taken.
    const QRect lineRect = LineRect();
    const Stretch& stretch = VisibleStretch(lineRect);
    const qreal origin = lineRect.left() - Scroll(lineRect) + index_.X(stretch.first);
    const qreal local = x - origin;
    const QTextLine line = stretch.layout.lineAt(0);
    // On the laid-out stretch the layout decides, which knows the shaped glyphs; beyond it the
    // index gives the position from its own widths.
    if (line.isValid() && local >= 0 && local <= line.naturalTextWidth())
        return stretch.first + line.xToCursor(local, QTextLine::CursorBetweenCharacters);
    return index_.PositionAt(x - lineRect.left() + Scroll(lineRect));
}

// Inside the visible stretch the layout's place is added to the stretch's origin; elsewhere the
// index answers without laying anything out, and the result may lie outside the field.
qreal LineField::XOnScreen(qsizetype position, const QRect& lineRect) const {
    const Stretch& stretch = VisibleStretch(lineRect);
    const qreal origin = lineRect.left() - Scroll(lineRect) + index_.X(stretch.first);
    if (position >= stretch.first && position <= stretch.last && stretch.layout.lineCount() > 0)
        return origin +
               stretch.layout.lineAt(0).cursorToX(static_cast<int>(position - stretch.first));
    return lineRect.left() - Scroll(lineRect) + index_.X(position);
}

QRect LineField::cursorRect() const {
    const QRect lineRect = LineRect();
    // While an input method composes, the cursor stands inside the preedit text, so the width of
    // the part before it is added.
    const int x = qRound(XOnScreen(cursor_, lineRect)) +
                  qRound(QFontMetricsF(font()).horizontalAdvance(preedit_.left(preeditCursor_)));
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    // One cursor width more on each side, so that a repaint of this rectangle alone also clears
    // the cursor: width 1 at x gives x - 1 to x + 1.
    return {x - width, lineRect.top(), 2 * width + 1, lineRect.height()};
}

QRect LineField::characterRect(int position) const {
    if (position < 0 || position >= text_.size())
        return {};
    const QRect lineRect = LineRect();
    const int left = qRound(XOnScreen(position, lineRect));
    const int right = qRound(XOnScreen(position + 1, lineRect));
    // Corners of a QRect are inclusive: from 10 to 18 the character takes the columns 10 to 17. A
    // character scrolled out of the line gets an empty rectangle.
    const QRect rect(QPoint(left, lineRect.top()), QPoint(right - 1, lineRect.bottom()));
    return rect.intersects(lineRect) ? rect : QRect();
}

// Painting, the line's rectangle and the size hints all take their option from here, so that they
// agree about the frame.
void LineField::initStyleOption(QStyleOptionFrame* option) const {
    option->initFrom(this);
    option->rect = contentsRect();
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    option->features = QStyleOptionFrame::None;
}

QRect LineField::LineRect() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    QRect line(contents.x() + kHorizontalMargin, 0, contents.width() - 2 * kHorizontalMargin,
               fontMetrics().height());
    // The rectangle has no final top or height yet, which does no harm: VisibleStretch() and
    // Scroll() read its width alone. A shaped script may need more height than the font's own.
    line.setHeight(std::max(line.height(), VisibleStretch(line).height));
    // Centred, with an odd pixel put above: a line of 16 in contents of 21 starts 3 below their
    // top.
    line.moveTop(contents.y() + (contents.height() - line.height() + 1) / 2);
    return line;
}

// How far the line is scrolled left once the next paint has brought the cursor into view, as
// QLineEdit does it: a line that fits starts at the left; otherwise the view moves only as far
// as the cursor needs, and never leaves space after the line's end.
int LineField::Scroll(const QRect& lineRect) const {
    const QFontMetricsF metrics(font());
    const int cursorX =
        qRound(index_.X(cursor_) + metrics.horizontalAdvance(preedit_.left(preeditCursor_)));
    // The extra pixel is for the cursor after the last character: a text 99 wide just fits a line
    // of 100.
    const int widthUsed = qRound(index_.Width() + metrics.horizontalAdvance(preedit_)) + 1;
    if (widthUsed <= lineRect.width())
        return 0;
    // Past the right edge the cursor comes to the last column: cursor at 250 and a line of 100
    // scroll by 151, which shows it at 99.
    if (cursorX - hscroll_ >= lineRect.width())
        return cursorX - lineRect.width() + 1;
    if (cursorX - hscroll_ < 0 && hscroll_ < widthUsed)
        return cursorX;
    // The text has become shorter than the view expects, as after a deletion, so its end is drawn
    // back to the right edge: 450 used, 400 scrolled and a line of 100 give 351.
    if (widthUsed - hscroll_ < lineRect.width())
        return widthUsed - lineRect.width() + 1;
    return hscroll_;
}

// The index measures with the unshaped font, which is quick for long texts. VisibleStretch() asks
// for shaping where the visible characters need it.
QFont LineField::ShownFont(bool needsShaping) const {
    QFont shown = font();
    if (!needsShaping)
        shown.setStyleStrategy(
            QFont::StyleStrategy(shown.styleStrategy() | QFont::PreferNoShaping));
    return shown;
}

// Lays out just the characters in view with some context on each side, so that painting costs the
// same for ten characters as for millions. It also serves clicks and the cursor's place, and the
// result is kept until the range or revision_ changes.
const LineField::Stretch& LineField::VisibleStretch(const QRect& lineRect) const {
    // If positions 100 and 130 stand at the two edges, 92 to 138 are laid out.
    qsizetype first = std::max<qsizetype>(0, index_.PositionAt(Scroll(lineRect)) - kStretchContext);
    qsizetype last = std::min(text_.size(), index_.PositionAt(Scroll(lineRect) + lineRect.width()) +
                                                kStretchContext);
    // Widens to whole characters, so that no mark or half of a surrogate pair begins or ends the
    // stretch.
    while (IsInsideCharacter(text_, first))
        --first;
    while (IsInsideCharacter(text_, last))
        ++last;
    if (stretch_ && stretch_->first == first && stretch_->last == last &&
        stretch_->revision == revision_)
        return *stretch_;
    // Destroys the stretch before it: a reference from an earlier call, and any QTextLine taken
    // from its layout, is dead from here on.
    stretch_ = std::make_unique<Stretch>();
    stretch_->first = first;
    stretch_->last = last;
    stretch_->revision = revision_;
    const QStringView visible = QStringView(text_).mid(first, last - first);
    QTextLayout& layout = stretch_->layout;
    layout.setText(ShownText(visible));
    const bool shaped = NeedsShaping(visible) || NeedsShaping(preedit_);
    layout.setFont(ShownFont(shaped));
    if (shaped)
        stretch_->height = fontMetrics().boundingRect(layout.text() + preedit_).height();
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // Spaces at the end count in the line's width, so the cursor and a click can be placed after
    // them.
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    // The preedit text is shown at the cursor, so a stretch that doesn't hold the cursor is laid
    // out without it.
    if (!preedit_.isEmpty() && cursor_ >= first && cursor_ <= last) {
        layout.setPreeditArea(static_cast<int>(cursor_ - first), preedit_);
        layout.setFormats(preeditFormats_.toVector());
    }
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wider than a visible stretch gets, so that the one line made here holds it whole.
    if (line.isValid())
        line.setLineWidth(std::numeric_limits<int>::max() / 256);
    layout.endLayout();
    return *stretch_;
}

void LineField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);

    const QRect lineRect = LineRect();
    // Keeps the scroll position for the next call of Scroll(). Between paints Scroll() works out
    // from it where the line is about to be, so a click or cursor query agrees with the coming
    // paint.
    hscroll_ = Scroll(lineRect);
    QRect clip = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    painter.setClipRect(clip);
    const Stretch& stretch = VisibleStretch(lineRect);
    const QTextLine line = stretch.layout.lineAt(0);
    const QFontMetrics metrics = fontMetrics();
    // Lifts the layout so that its baseline stays where the field's font has it: a fallback font
    // with ascent 15 against 12 is drawn 3 higher.
    const QPointF origin(lineRect.left() - Scroll(lineRect) + index_.X(stretch.first),
                         lineRect.top() -
                             (line.isValid() ? qRound(line.ascent()) - metrics.ascent() : 0));
    const QPalette colours = palette();
    painter.setPen(colours.text().color());
    QList<QTextLayout::FormatRange> selections;
    // The selection is cut to the stretch and counted from its start: with everything selected and
    // a stretch from 500 to 600, the layout gets 0 to 100.
    const qsizetype selectedFrom = std::max(selectionStart_, stretch.first);
    const qsizetype selectedTo = std::min(selectionEnd_, stretch.last);
    if (selectedFrom < selectedTo) {
        QTextLayout::FormatRange selection;
        selection.start = static_cast<int>(selectedFrom - stretch.first);
        selection.length = static_cast<int>(selectedTo - selectedFrom);
        selection.format.setBackground(colours.brush(QPalette::Highlight));
        selection.format.setForeground(colours.brush(QPalette::HighlightedText));
        selections.append(selection);
    }
    stretch.layout.draw(&painter, origin, selections, clip);
    // The cursor is drawn over the text, and its place moves on by the preedit text before it.
    if (cursorShown_ && cursor_ >= stretch.first && cursor_ <= stretch.last) {
        const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
        stretch.layout.drawCursor(&painter, origin,
                                  static_cast<int>(cursor_ - stretch.first) +
                                      (preedit_.isEmpty() ? 0 : preeditCursor_),
                                  width);
    }
}

void LineField::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    pressY_ = point.y();
    // A right press leaves the cursor and selection alone, so that the context menu acts on what
    // is selected.
    if (event->button() == Qt::RightButton)
        return;
    // The timer runs from the double-click on, so a press near it in that time is the third click.
    if (tripleClickTimer_.isActive() &&
        (point - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
        selectAll();
        return;
    }
    MoveCursor(PositionAtX(point.x()), event->modifiers() & Qt::ShiftModifier);
}

void LineField::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    dragX_ = point.x();
    // Far enough below the press the selection runs to the end of the line, far enough above
    // it to the start, however long the line.
    const int threshold = QGuiApplication::styleHints()->mouseQuickSelectionThreshold();
    const bool quick = threshold > 0 && std::abs(point.y() - pressY_) > threshold;
    if (quick)
        MoveCursor(point.y() > pressY_ ? LineEnd() : LineStart(), true);
    else
        MoveCursor(PositionAtX(dragX_), true);
    const QRect lineRect = LineRect();
    // The mouse sends no events while it rests, so a timer carries the selection on when it is
    // held beyond an edge.
    if (!quick && (dragX_ < lineRect.left() || dragX_ > lineRect.right()))
        dragScrollTimer_.start(kDragScrollInterval, this);
    else
        dragScrollTimer_.stop();
}

// While a drag holds the mouse beyond an edge, the text goes on moving under it.
void LineField::ScrollWhileDragging() {
    const QRect lineRect = LineRect();
    const int step = dragX_ < lineRect.left() ? -1 : 1;
    // Starts from the character at the edge and takes the one next to it. Moving the cursor there
    // makes Scroll() bring it into view, one character for each tick.
    const qsizetype edge = PositionAtX(step < 0 ? lineRect.left() : lineRect.right());
    const qsizetype target = step < 0 ? PreviousCursorPosition(edge, QTextLayout::SkipCharacters)
                                      : NextCursorPosition(edge, QTextLayout::SkipCharacters);
    MoveCursor(target, true);
    // Paints at once, which also stores the new scroll position before the next tick.
    repaint();
}

void LineField::mouseReleaseEvent(QMouseEvent* event) {
    dragScrollTimer_.stop();
    if (!QGuiApplication::clipboard()->supportsSelection())
        return;
    if (event->button() == Qt::LeftButton) {
        ShareSelection();
    } else if (event->button() == Qt::MiddleButton) {
        // The press has already put the cursor under the mouse; nothing may stay selected, or the
        // paste would replace it.
        deselect();
        PasteFrom(QClipboard::Selection);
    }
}

void LineField::ShareSelection() const {
    CopyTo(QClipboard::Selection);
}

void LineField::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    SelectWordAt(PositionAtX(point.x()));
    // Opens the time in which a further press selects the whole text.
    tripleClickTimer_.start(QApplication::doubleClickInterval(), this);
    tripleClickPoint_ = point;
}

// Text dragged over the field shows the cursor where it would land; the selection is dropped
// then, as in QLineEdit. Dragging text out of the field is off, as QLineEdit has it by default.
void LineField::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void LineField::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasFormat(kPlainText))
        return;
    event->acceptProposedAction();
    MoveCursor(PositionAtX(event->position().toPoint().x()), false);
    // Set after MoveCursor(), which can hide the cursor through UpdateBlinking() when a selection
    // ends and the field has no focus.
    cursorShown_ = true;
    update();
}

void LineField::dragLeaveEvent(QDragLeaveEvent*) {
    // Goes back to what the focus asks for: a field without it hides the cursor again.
    UpdateBlinking();
}

void LineField::dropEvent(QDropEvent* event) {
    const QString dropped = event->mimeData()->text();
    if (dropped.isNull()) {
        event->ignore();
        return;
    }
    // Drops the selection, so that the text is inserted at the mouse and replaces nothing.
    MoveCursor(PositionAtX(event->position().toPoint().x()), false);
    event->acceptProposedAction();
    InsertAsOneStep(Incoming(dropped));
    UpdateBlinking();
}

// What is enabled is settled when the menu is made, from the selection, undo steps and clipboard
// of that moment. The field is the menu's parent and deletes it at the latest with itself.
QMenu* LineField::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const auto add = [menu](const QString& label, const char* icon, bool enabled, auto slot) {
        QAction* action = menu->addAction(label);
        action->setEnabled(enabled);
        action->setIcon(QIcon::fromTheme(QLatin1StringView(icon)));
        QObject::connect(action, &QAction::triggered, slot);
    };
    add(WithShortcut("&Undo", QKeySequence::Undo), "edit-undo", isUndoAvailable(),
        [this] { undo(); });
    add(WithShortcut("&Redo", QKeySequence::Redo), "edit-redo", isRedoAvailable(),
        [this] { redo(); });
    menu->addSeparator();
    add(WithShortcut("Cu&t", QKeySequence::Cut), "edit-cut", hasSelectedText(), [this] { cut(); });
    add(WithShortcut("&Copy", QKeySequence::Copy), "edit-copy", hasSelectedText(),
        [this] { copy(); });
    add(WithShortcut("&Paste", QKeySequence::Paste), "edit-paste",
        !QGuiApplication::clipboard()->text().isEmpty(), [this] { paste(); });
    add(QCoreApplication::translate("QLineEdit", "Delete"), "edit-delete", hasSelectedText(),
        [this] { RemoveSelection(EditKind::other); });
    menu->addSeparator();
    add(WithShortcut("Select All", QKeySequence::SelectAll), "edit-select-all",
        !text_.isEmpty() && selectionEnd_ - selectionStart_ != text_.size(),
        [this] { selectAll(); });
    return menu;
}

void LineField::contextMenuEvent(QContextMenuEvent* event) {
    // While an input method composes, the menu would act on text that is not there yet.
    if (!preedit_.isEmpty())
        return;
    QMenu* menu = createStandardContextMenu();
    // popup() returns while the menu is still open, so the menu has to delete itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void LineField::focusInEvent(QFocusEvent* event) {
    if ((event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
         event->reason() == Qt::ShortcutFocusReason) &&
        !hasSelectedText())
        selectAll();
    keyboardFocus_ = true;
    UpdateBlinking();
    QWidget::focusInEvent(event);
}

void LineField::focusOutEvent(QFocusEvent* event) {
    // When the window loses activation or a popup opens the selection stays, so that the context
    // menu still has something to cut or copy.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        deselect();
    // As in QLineEdit, the cursor goes also while a popup, such as the context menu, is open.
    keyboardFocus_ = false;
    UpdateBlinking();
    QWidget::focusOutEvent(event);
}

void LineField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The index has to measure anew. The kept stretch is compared by range and revision, not
        // by font, so the revision must change too.
        index_.SetFont(ShownFont(false));
        ++revision_;
    }
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::EnabledChange)
        UpdateBlinking();
    update();
    QWidget::changeEvent(event);
}

// The cursor blinks while the field has the focus, and then, with a selection, only where the
// style wants it to; each key or edit shows it again at once.
void LineField::UpdateBlinking() {
    QStyleOptionFrame option;
    initStyleOption(&option);
    // keyboardFocus_ is asked as well because hasFocus() can stay true while a popup is open.
    const bool blinks = hasFocus() && keyboardFocus_ && isEnabled() &&
                        (!hasSelectedText() ||
                         style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &option, this));
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    // Half the flash time shown, half hidden: 1000 gives 500 ms each. Below 2 the half would be 0,
    // so the timer stays off and the cursor is shown steadily.
    if (blinks && flashTime >= 2)
        blinkTimer_.start(flashTime / 2, this);
    else
        blinkTimer_.stop();
    cursorShown_ = blinks;
    update();
}

void LineField::ResetBlink() {
    // Without a running timer the cursor is either steady or hidden and must stay so.
    if (blinkTimer_.isActive()) {
        blinkTimer_.start(QGuiApplication::styleHints()->cursorFlashTime() / 2, this);
        cursorShown_ = true;
    }
}

void LineField::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blinkTimer_.timerId()) {
        cursorShown_ = !cursorShown_;
        // Blinking repaints the cursor's rectangle and not the whole field.
        update(cursorRect());
    } else if (event->timerId() == dragScrollTimer_.timerId()) {
        ScrollWhileDragging();
    } else if (event->timerId() == tripleClickTimer_.timerId()) {
        // A basic timer fires again and again, so it is stopped at the first tick, which ends the
        // wait for a third click.
        tripleClickTimer_.stop();
    } else {
        QWidget::timerEvent(event);
    }
}

QSize LineField::sizeHint() const {
    // Lets the style set the font before it is measured.
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    // With a font 17 high and an "x" 7 wide this asks for 19 by 123, to which the style adds its
    // frame.
    const int height = std::max(metrics.height(), 14) + 2 * kVerticalMargin;
    const int width = metrics.horizontalAdvance(u'x') * 17 + 2 * kHorizontalMargin;
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QSize LineField::minimumSizeHint() const {
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    // Leading larger than the two margins takes their place: height 17 with leading 3 gives 20.
    // The width has room for the font's widest character.
    const int height = metrics.height() + std::max(2 * kVerticalMargin, metrics.leading());
    const int width = metrics.maxWidth();
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

} // namespace bitremap
