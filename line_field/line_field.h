// SPDX-License-Identifier: MIT
#pragma once

#include <QBasicTimer>
#include <QClipboard>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class QStyleOptionFrame;

namespace bitremap {

class BaseDirection;
class LineFieldModel;
class LineIndex;
struct LineDirection;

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

    QString text() const;
    // Replaces the whole text, puts the cursor at its end and forgets the undo history.
    void setText(const QString& text);
    // Removes the whole text as one undo step, which undo brings back selected, as QLineEdit's.
    void clear();

    int cursorPosition() const;
    // Moves the cursor and drops the selection. As for QLineEdit, a position below 0 is 0 and
    // one past the end changes nothing.
    void setCursorPosition(int position);
    // The cursor position nearest to point, in the field's coordinates.
    int cursorPositionAt(const QPoint& point) const;
    QRect cursorRect() const;
    // How the arrow keys move the cursor through right-to-left text: in the order of the text
    // (the default), or to the left and right as the characters are drawn.
    Qt::CursorMoveStyle cursorMoveStyle() const;
    void setCursorMoveStyle(Qt::CursorMoveStyle style);
    // The rectangle of the character at position, in the field's coordinates; empty for a
    // character that is off screen.
    QRect characterRect(int position) const;

    bool hasSelectedText() const;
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
    bool isUndoAvailable() const;
    bool isRedoAvailable() const;

    // Whether text that comes in from elsewhere (a paste from the clipboard or the primary
    // selection, a drop, an input method's commit) comes in as one line, as into the single-line
    // fields of other toolkits: each line break, CR LF as much as a lone CR or LF, becomes one
    // space, and zero characters are left out. Off by default; setText() is never changed.
    bool insertsAsOneLine() const;
    void setInsertsAsOneLine(bool on);

    // A new menu with Undo, Redo, Cut, Copy, Paste, the actions of addContextMenuAction(), Delete
    // and Select All; the caller owns it.
    QMenu* createStandardContextMenu();
    // Shows action in every context menu of the field, right after Paste and after the actions
    // added before it, with its shortcut as the menu shows those of its own entries; the
    // shortcut works while the field has the focus, where it comes before the field's own use of
    // the key. The caller keeps the action, its text, its enabled state and its life; adding an
    // action twice changes nothing.
    void addContextMenuAction(QAction* action);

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
    class ModelEvents;
    // The characters around the cursor, laid out as QLineEdit lays out its whole line: at least
    // the field's width on either side of the cursor, or up to the line's ends, so that whatever
    // the next paint shows is in it, measured as drawn.
    struct Stretch {
        qsizetype first = 0, last = -1;
        // What it was laid out for.
        quint64 revision = 0;
        qsizetype cursor = -1;
        int width = 0;
        bool rightToLeft = false;
        // Whether it reaches the line's left and right ends as drawn.
        bool reachesLeft = false, reachesRight = false;
        // The x of its left end from the line's left end as drawn: exact where it reaches that
        // end or the index is exact, the index's estimate elsewhere.
        qreal origin = 0;
        // Taller than the font where a fallback font for another script is.
        int height = 0;
        QTextLayout layout;
    };
    // Where the line sits in the field, kept from one paint to the next as QLineEdit keeps its
    // scroll: the x, from the line rectangle's left, of the character at position, one a little
    // left of the field's left edge, which the edits at the cursor leave in place. A position
    // of -1 stands for the left end of the line as drawn.
    struct ViewAnchor {
        qsizetype position = -1;
        qreal x = 0;
    };

    void TextEdited(qsizetype position, const QString& removed, const QString& inserted);
    void SelectionChanged();
    void CursorMoved();

    bool HandleKey(const QKeyEvent& event);
    LineDirection Direction() const;
    // Whether key is the shortcut of an action added to the context menu, which the field then
    // lets through to it.
    bool IsContextMenuShortcut(const QKeyEvent& key) const;
    void CutEndOfLine();
    void CutCompleteLine();
    void PasteFrom(QClipboard::Mode mode);
    void CopyTo(QClipboard::Mode mode) const;
    void ResetBlink();
    void UpdateBlinking();
    void ScrollWhileDragging();

    // Geometry of the text line in the field, as QLineEdit places it.
    QRect LineRect() const;
    bool IsRightToLeft() const;
    const Stretch& StretchAroundCursor(int width) const;
    void LayOut(Stretch& stretch) const;
    QList<QTextLayout::FormatRange> ShapingCuts(const Stretch& stretch) const;
    // How far the line is scrolled left, as QLineEdit's scroll from the line's left end as
    // drawn, once the next paint has brought the cursor into view.
    int Scroll(const QRect& lineRect) const;
    int ScrollBefore(const Stretch& stretch, int cursorX) const;
    // Where the stretch's layout starts on screen.
    qreal Origin(const QRect& lineRect) const;
    void KeepView(const Stretch& stretch, int scroll);
    void MoveViewWith(qsizetype position, const QString& removed, const QString& inserted);
    int CursorInLayout(const Stretch& stretch) const;
    qreal XOnScreen(qsizetype position, const QRect& lineRect) const;
    qsizetype PositionAtX(int x) const;

    // Declared before the model, which reports to it.
    std::unique_ptr<ModelEvents> modelEvents_;
    std::unique_ptr<LineFieldModel> model_;
    std::unique_ptr<LineIndex> index_;
    std::unique_ptr<BaseDirection> direction_;
    quint64 revision_ = 0;
    QString preedit_;
    int preeditCursor_ = 0;
    QList<QTextLayout::FormatRange> preeditFormats_;
    QList<QPointer<QAction>> contextMenuActions_;

    Qt::CursorMoveStyle cursorMoveStyle_ = Qt::LogicalMoveStyle;
    ViewAnchor view_;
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
