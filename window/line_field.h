// SPDX-License-Identifier: MIT
#pragma once

#include "window/line_index.h"

#include <QBasicTimer>
#include <QClipboard>
#include <QPoint>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <vector>

class QMenu;
class QStyleOptionFrame;

namespace bitremap {

// A single-line text field that costs what is on screen, not what the line holds: it keeps the
// text once and lays out, shapes and paints only the few characters that are visible, finding
// them through a LineIndex. To the user it is a QLineEdit: the same keys, kept from the window's
// shortcuts as QLineEdit keeps them, mouse gestures, drops of text, undo, clipboard and primary
// selection, context menu, input methods, look and accessibility. Line breaks and tabs stay in
// the text as characters and are shown as spaces; with insertsAsOneLine, line breaks that are
// pasted, dropped or committed become spaces instead. There is no length limit.
class LineField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool insertsAsOneLine READ insertsAsOneLine WRITE setInsertsAsOneLine)

public:
    explicit LineField(QWidget* parent = nullptr);
    ~LineField() override;

    QString text() const { return text_; }
    // Replaces the whole text, puts the cursor at its end and forgets the undo history.
    void setText(const QString& text);
    // Removes the whole text as one undo step, which undo brings back selected, as QLineEdit's.
    void clear();

    int cursorPosition() const { return static_cast<int>(cursor_); }
    // Moves the cursor and drops the selection. As for QLineEdit, a position below 0 is 0 and
    // one past the end changes nothing.
    void setCursorPosition(int position);
    // The cursor position nearest to point, in the field's coordinates.
    int cursorPositionAt(const QPoint& point) const;
    QRect cursorRect() const;
    // The rectangle of the character at position, in the field's coordinates; empty for a
    // character that is off screen.
    QRect characterRect(int position) const;

    bool hasSelectedText() const { return selectionStart_ < selectionEnd_; }
    QString selectedText() const;
    // -1 without a selection, as for QLineEdit.
    int selectionStart() const;
    int selectionEnd() const;
    // Selects length characters from start and puts the cursor at the selection's far end; a
    // negative length selects backwards and puts the cursor at its start.
    void setSelection(int start, int length);
    void deselect();
    void selectAll();

    // Replaces the characters from from to to with text, as text that comes in from elsewhere
    // (see insertsAsOneLine), in one undo step, and puts the cursor after it; the offsets are
    // kept within the text. For screen readers, which edit a text by offsets.
    void replaceText(int from, int to, const QString& text);

    void backspace();
    void del();
    void cut();
    void copy() const;
    void paste();
    void undo();
    void redo();
    bool isUndoAvailable() const { return undoneFrom_ > 0; }
    bool isRedoAvailable() const { return undoneFrom_ < steps_.size(); }

    // Whether text that comes in from elsewhere (a paste from the clipboard or the primary
    // selection, a drop, an input method's commit) comes in as one line, as into the single-line
    // fields of other toolkits: each line break, CR LF as much as a lone CR or LF, becomes one
    // space, and zero characters are left out. Off by default; setText() is never changed.
    bool insertsAsOneLine() const { return insertsAsOneLine_; }
    void setInsertsAsOneLine(bool on) { insertsAsOneLine_ = on; }

    // A new menu with Undo, Redo, Cut, Copy, Paste, Delete and Select All; the caller owns it.
    QMenu* createStandardContextMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void initStyleOption(QStyleOptionFrame* option) const;
    // Puts the selection into the primary selection, where the system has one, as the end of a
    // selection made by the mouse does.
    void ShareSelection() const;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // How an edit joins the undo step before it: typing, Backspace and Delete each gather a
    // run of keys into one step; anything else is a step of its own.
    enum class EditKind { typing, backspace, forwardDelete, other };
    struct Edit {
        qsizetype position;
        QString removed;
        QString inserted;
    };
    struct UndoStep {
        EditKind kind;
        std::vector<Edit> edits;
        qsizetype cursorBefore, selectionStartBefore, selectionEndBefore;
        // A step that removed a selection takes the typing right after it, as in QLineEdit, so
        // that one undo brings the selection back.
        bool removedSelection = false;
    };
    // The visible characters, laid out.
    struct Stretch {
        qsizetype first = 0, last = -1;
        quint64 revision = 0;
        // Taller than the font where a fallback font for another script is.
        int height = 0;
        QTextLayout layout;
    };

    struct CursorKey;
    bool HandleKey(QKeyEvent* event);
    static bool OverridesShortcut(const QKeyEvent& key);
    qsizetype LineStart() const;
    qsizetype LineEnd() const;
    qsizetype NextCharacter() const;
    qsizetype PreviousCharacter() const;
    // Where Right and Left take the cursor, which with a selection depends on the key bindings.
    qsizetype RightOfCursor() const;
    qsizetype LeftOfCursor() const;
    qsizetype NextWord() const;
    qsizetype PreviousWord() const;
    void MoveCursor(qsizetype position, bool mark);
    void Replace(qsizetype from, qsizetype to, const QString& inserted, EditKind kind);
    void RemoveSelection(EditKind kind);
    void Separate() { separated_ = true; }
    void Apply(const Edit& edit, bool forward);
    void TextChanged(qsizetype position, qsizetype removed, qsizetype inserted);
    void SelectionChanged();
    void CursorMoved();
    void DeleteStartOfWord();
    void DeleteEndOfWord();
    void DeleteEndOfLine();
    void DeleteCompleteLine();
    void SelectWordAt(qsizetype position);
    void PasteFrom(QClipboard::Mode mode);
    // text as it comes into the field from elsewhere, after insertsAsOneLine.
    QString Incoming(const QString& text) const;
    // Replaces the selection, or inserts at the cursor, as an undo step of its own.
    void InsertAsOneStep(const QString& inserted);
    void ReplaceAsOneStep(qsizetype from, qsizetype to, const QString& inserted);
    void CopyTo(QClipboard::Mode mode) const;
    void ResetBlink();
    void UpdateBlinking();
    void ScrollWhileDragging();
    bool AcceptsAsText(const QKeyEvent* event) const;
    qsizetype NextCursorPosition(qsizetype position, QTextLayout::CursorMode mode) const;
    qsizetype PreviousCursorPosition(qsizetype position, QTextLayout::CursorMode mode) const;

    // Geometry of the text line in the field, as QLineEdit places it.
    QRect LineRect() const;
    int Scroll(const QRect& lineRect) const;
    const Stretch& VisibleStretch(const QRect& lineRect) const;
    qreal XOnScreen(qsizetype position, const QRect& lineRect) const;
    qsizetype PositionAtX(int x) const;
    QFont ShownFont(bool needsShaping) const;

    QString text_;
    LineIndex index_;
    quint64 revision_ = 0;
    qsizetype cursor_ = 0;
    qsizetype selectionStart_ = 0, selectionEnd_ = 0;
    QString preedit_;
    int preeditCursor_ = 0;
    QList<QTextLayout::FormatRange> preeditFormats_;

    bool insertsAsOneLine_ = false;

    std::vector<UndoStep> steps_;
    std::size_t undoneFrom_ = 0;
    bool separated_ = true;

    int hscroll_ = 0;
    mutable std::unique_ptr<Stretch> stretch_;

    QBasicTimer blinkTimer_;
    bool cursorShown_ = false;
    // Whether the field has the keyboard as the user sees it: a popup such as the context menu
    // takes the keyboard for a while without another widget taking the focus.
    bool keyboardFocus_ = false;
    QBasicTimer dragScrollTimer_;
    int pressY_ = 0;
    int dragX_ = 0;
    QBasicTimer tripleClickTimer_;
    QPoint tripleClickPoint_;
};

} // namespace bitremap
