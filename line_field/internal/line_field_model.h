// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

namespace bitremap {

class KeptText;

// What a single-line field holds and does, without a widget, as QLineEdit does it: the text, the
// cursor and the selection; the edits and how they join into undo steps; the character and word
// boundaries that the keys move by; and the rule for text that comes in from elsewhere. Every
// change is reported to an observer as it happens, for the widget to repaint and to tell screen
// readers. Positions are offsets into the text, 0 to its length.
class LineFieldModel {
public:
    // One change of the text: removed, which started at position, became inserted.
    struct Edit {
        qsizetype position;
        QString removed;
        QString inserted;
    };

    class Observer {
    public:
        // The text has changed by edit; an undo reports the edit it takes back reversed.
        virtual void TextEdited(const Edit& edit) = 0;
        virtual void SelectionChanged() = 0;
        virtual void CursorMoved() = 0;

    protected:
        ~Observer() = default;
    };

    // observer must outlive the model.
    explicit LineFieldModel(Observer& observer);
    // What was kept of the text stays as it was, now holding the text.
    ~LineFieldModel();
    LineFieldModel(const LineFieldModel&) = delete;
    LineFieldModel& operator=(const LineFieldModel&) = delete;

    const QString& Text() const { return text_; }
    qsizetype Cursor() const { return cursor_; }
    // Both the cursor's position where nothing is selected.
    qsizetype SelectionStart() const { return selectionStart_; }
    qsizetype SelectionEnd() const { return selectionEnd_; }
    bool HasSelection() const { return selectionStart_ < selectionEnd_; }
    QString SelectedText() const;
    // The selected text as it is now, for as long as the caller holds it, whatever is edited
    // after: the characters are copied only when it is asked for its text, or, as far as an
    // edit removes them, by that edit. Neither it nor the undo steps share the text's buffer, so
    // that an edit never has to copy the whole text first.
    std::shared_ptr<const KeptText> KeepSelection();
    bool IsUndoAvailable() const { return undoneFrom_ > 0; }
    bool IsRedoAvailable() const { return undoneFrom_ < steps_.size(); }

    // Whether text that comes in from elsewhere (InsertIncoming, ReplaceIncoming) comes in as one
    // line: each line break, CR LF as much as a lone CR or LF, becomes one space, and zero
    // characters are left out. Off at first.
    bool InsertsAsOneLine() const { return insertsAsOneLine_; }
    void SetInsertsAsOneLine(bool on) { insertsAsOneLine_ = on; }

    // Replaces the whole text, puts the cursor at its end and forgets the undo history.
    void SetText(const QString& text);
    // Removes the whole text as one undo step, which undo brings back selected.
    void Clear();

    // A position below 0 is 0 and one past the end changes nothing; the selection goes.
    void SetCursorPosition(qsizetype position);
    // Moves the cursor to position; with mark the selection runs from its anchor (the end the
    // cursor is not at, or the cursor itself) to there, without it the selection goes.
    void MoveCursor(qsizetype position, bool mark);
    // Selects length characters from start, within the text, and puts the cursor at the far end;
    // a negative length selects backwards and puts the cursor at the start. A start outside the
    // text changes nothing.
    void SetSelection(qsizetype start, qsizetype length);
    void Deselect();
    void SelectAll();
    // Selects the word at position, without the blanks after it unless it is made of blanks.
    void SelectWordAt(qsizetype position);

    // Typing: text replaces the selection or goes in at the cursor, joining the typing before.
    void Type(const QString& text);
    // Removes the selection, else the character before the cursor (a surrogate pair whole);
    // a run of these is one undo step.
    void Backspace();
    // Removes the selection, else the character after the cursor with its combining marks; a run
    // of these is one undo step.
    void Delete();
    // Removes the selection as the menu's Delete does; typing, Backspace or Delete right after
    // it joins its undo step, as after every removed selection.
    void DeleteSelection();
    // The selection grows to the word's edge from its far end, and what it then holds goes, so
    // that with a selection whose cursor is already at that edge nothing does.
    void DeleteStartOfWord();
    // The same towards the word's end, but where the selection is then empty the character after
    // it goes.
    void DeleteEndOfWord();

    // Text from elsewhere (a paste, a drop) replaces the selection or goes in at the cursor, as
    // an undo step of its own; with nothing selected and nothing to insert nothing happens.
    void InsertIncoming(const QString& text);
    // Text from elsewhere (an input method, a screen reader) replaces the characters from from
    // to to, in either order and kept within the text, as an undo step of its own, and the
    // cursor goes after it.
    void ReplaceIncoming(qsizetype from, qsizetype to, const QString& text);

    // The cursor and selection come back as they were before the step. An edit right after it
    // joins the step before where it would have joined that one in place of the undone step.
    void Undo();
    // Where a later step follows, the cursor and selection become what they were just before
    // it, such as the word that Ctrl+Backspace was about to delete; else the cursor goes after
    // the step's last edit.
    void Redo();

    // Character and word boundaries after and before a position, as QLineEdit finds them.
    qsizetype NextCursorPosition(qsizetype position, QTextLayout::CursorMode mode) const;
    qsizetype PreviousCursorPosition(qsizetype position, QTextLayout::CursorMode mode) const;
    qsizetype NextCharacter() const;
    qsizetype PreviousCharacter() const;
    qsizetype NextWord() const;
    qsizetype PreviousWord() const;

private:
    // How an edit joins the undo step before it: typing, Backspace and Delete each gather a
    // run of keys into one step; anything else is a step of its own.
    enum class EditKind { typing, backspace, forwardDelete, other };
    // An edit as its undo step keeps it: of the removed and inserted characters only those that
    // are not in the text, since the others are there: the removed ones while it is done, the
    // inserted ones while it is undone.
    struct StepEdit {
        qsizetype position, removedLength, insertedLength;
        QString absent;
    };
    struct UndoStep {
        EditKind kind;
        std::vector<StepEdit> edits;
        qsizetype cursorBefore, selectionStartBefore, selectionEndBefore;
        // Whether it started because the cursor or selection had changed since the step before,
        // rather than because its kind of edit differs.
        bool startedApart;
        // A step that removed a selection takes the run of typing, Backspace or Delete right
        // after it, so that one undo brings the selection back.
        bool removedSelection = false;
    };

    // text as it comes in to replace the characters from from to to.
    QString Incoming(const QString& text, qsizetype from, qsizetype to) const;
    void Replace(qsizetype from, qsizetype to, const QString& inserted, EditKind kind);
    void ReplaceAsOneStep(qsizetype from, qsizetype to, const QString& inserted);
    void RemoveSelection(EditKind kind);
    void Apply(StepEdit& edit, bool forward);
    // The one place where the text changes; returns what it removed.
    QString ReplaceText(qsizetype position, qsizetype length, const QString& inserted);
    void Separate() { separated_ = true; }
    void SelectionAndCursorChanged();

    Observer& observer_;
    QString text_;
    qsizetype cursor_ = 0;
    qsizetype selectionStart_ = 0, selectionEnd_ = 0;
    bool insertsAsOneLine_ = false;
    std::vector<UndoStep> steps_;
    std::size_t undoneFrom_ = 0;
    bool separated_ = true;
    std::vector<std::weak_ptr<KeptText>> kept_;
};

} // namespace bitremap
