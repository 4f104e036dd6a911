// SPDX-License-Identifier: MIT
// The field's state and its changes, keys, clipboard, focus and blinking cursor; the layout and
// painting, the mouse and drops, the context menu and the input method have files of their own.
#include "line_field/line_field.h"

#include "line_field/internal/base_direction.h"
#include "line_field/internal/key_bindings.h"
#include "line_field/internal/line_field_accessible.h"
#include "line_field/internal/line_field_model.h"
#include "line_field/internal/line_index.h"
#include "line_field/internal/text_on_request.h"
#include "line_field/internal/utf8_pieces.h"
#include "line_field/internal/x11_selection.h"
#include "line_field/text_with_room.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>

#include <optional>
#include <utility>

namespace bitremap {

// What the model changed, passed on to the widget.
class LineField::ModelEvents final : public LineFieldModel::Observer {
public:
    // Only the reference is stored, as the field is still being constructed here. The field owns
    // this object, so the reference stays valid.
    explicit ModelEvents(LineField& field) : field_(field) {}

    void TextEdited(const LineFieldModel::Edit& edit) override {
        field_.TextEdited(edit.position, edit.removed, edit.inserted);
    }
    void SelectionChanged() override { field_.SelectionChanged(); }
    void CursorMoved() override { field_.CursorMoved(); }

private:
    LineField& field_;
};

LineField::LineField(QWidget* parent)
    : QWidget(parent), modelEvents_(std::make_unique<ModelEvents>(*this)),
      model_(std::make_unique<LineFieldModel>(*modelEvents_)),
      index_(std::make_unique<LineIndex>(font())), direction_(std::make_unique<BaseDirection>()) {
    InstallLineFieldAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Lets Qt join the characters of quick key presses into one event, so the text of a key event
    // can hold more than one.
    setAttribute(Qt::WA_KeyCompression);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    // Gives the index the model's text before any edit is reported; the three zeros say that
    // nothing was removed or inserted.
    index_->Replaced(model_->Text(), 0, 0, 0);
}

// Defined here because the header only declares the classes the unique pointers own, and deleting
// them needs the full types.
LineField::~LineField() = default;

QString LineField::text() const {
    return model_->Text();
}

void LineField::setText(const QString& text) {
    // Text an input method is still composing is dropped first, so that whatever the model's
    // report of the change sets off no longer finds it.
    preedit_.clear();
    model_->SetText(text);
}

void LineField::clear() {
    preedit_.clear();
    model_->Clear();
}

int LineField::cursorPosition() const {
    return static_cast<int>(model_->Cursor());
}

void LineField::setCursorPosition(int position) {
    model_->SetCursorPosition(position);
}

Qt::CursorMoveStyle LineField::cursorMoveStyle() const {
    return cursorMoveStyle_;
}

void LineField::setCursorMoveStyle(Qt::CursorMoveStyle style) {
    cursorMoveStyle_ = style;
    // A new revision marks the stretch laid out under the old style as out of date.
    ++revision_;
    update();
}

// The functions put into the result refer to the cached stretch, so the result is for use at once,
// before an edit or a new layout.
LineDirection LineField::Direction() const {
    LineDirection line{IsRightToLeft(), cursorMoveStyle_ == Qt::VisualMoveStyle, {}, {}};
    if (line.visual) {
        // The stretch around the cursor holds the positions either side of it as drawn.
        const Stretch& stretch = StretchAroundCursor(LineRect().width());
        // The layout counts from the start of the stretch, the model from the start of the line.
        // With the stretch starting at 100, position 105 is 5 in the layout, and a step to 6 comes
        // back as 106.
        const auto moved = [&stretch](qsizetype position, auto step) {
            return stretch.first +
                   (stretch.layout.*step)(static_cast<int>(position - stretch.first));
        };
        line.left = [moved](qsizetype at) { return moved(at, &QTextLayout::leftCursorPosition); };
        line.right = [moved](qsizetype at) { return moved(at, &QTextLayout::rightCursorPosition); };
    }
    return line;
}

bool LineField::hasSelectedText() const {
    return model_->HasSelection();
}

QString LineField::selectedText() const {
    return model_->SelectedText();
}

int LineField::selectionStart() const {
    return hasSelectedText() ? static_cast<int>(model_->SelectionStart()) : -1;
}

int LineField::selectionEnd() const {
    return hasSelectedText() ? static_cast<int>(model_->SelectionEnd()) : -1;
}

void LineField::setSelection(int start, int length) {
    model_->SetSelection(start, length);
}

void LineField::deselect() {
    model_->Deselect();
}

void LineField::selectAll() {
    model_->SelectAll();
}

void LineField::replaceText(int from, int to, const QString& text) {
    model_->ReplaceIncoming(from, to, text);
}

void LineField::backspace() {
    model_->Backspace();
}

void LineField::del() {
    model_->Delete();
}

// Without a selection the clipboard keeps what it has. Otherwise the copy has to come first, as it
// reads the selection that the deletion removes.
void LineField::cut() {
    if (!hasSelectedText())
        return;
    copy();
    model_->DeleteSelection();
}

void LineField::copy() const {
    CopyTo(QClipboard::Clipboard);
}

void LineField::paste() {
    PasteFrom(QClipboard::Clipboard);
}

void LineField::undo() {
    model_->Undo();
}

void LineField::redo() {
    model_->Redo();
}

bool LineField::isUndoAvailable() const {
    return model_->IsUndoAvailable();
}

bool LineField::isRedoAvailable() const {
    return model_->IsRedoAvailable();
}

bool LineField::insertsAsOneLine() const {
    return model_->InsertsAsOneLine();
}

void LineField::setInsertsAsOneLine(bool on) {
    model_->SetInsertsAsOneLine(on);
}

void LineField::CopyTo(QClipboard::Mode mode) const {
    // The clipboard takes ownership of the object it is given, so nothing deletes it here. The
    // primary selection is written only where the system has one.
    if (hasSelectedText() &&
        (mode == QClipboard::Clipboard || QGuiApplication::clipboard()->supportsSelection()))
        QGuiApplication::clipboard()->setMimeData(new TextOnRequest(model_->KeepSelection()), mode);
}

namespace {

// What QClipboard::text() gives, made once with room before it where it comes as UTF-8 from
// another program: under X11 read from the holder itself; elsewhere, as on Wayland, the bytes
// of text/plain;charset=utf-8 that QClipboard would decode into a text of its own are decoded
// into that one instead. Text that this program put there is shared with it.
QString IncomingText(QClipboard::Mode mode) {
    if (std::optional<QString> text = ForeignX11SelectionText(mode))
        return *std::move(text);
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData(mode);
    // QClipboard does the work where there is no data, where the data is this program's own, or
    // where no UTF-8 is offered.
    if (data == nullptr || dynamic_cast<const TextOnRequest*>(data) != nullptr ||
        !data->hasFormat(kUtf8Text))
        return clipboard->text(mode);
    const QByteArray bytes = data->data(kUtf8Text);
    // A null array is taken as no answer, while an empty one that is not null counts as an empty
    // text.
    if (bytes.isNull())
        return clipboard->text(mode);
    // The number of bytes is enough room in UTF-16 units: one byte makes at most one unit, three
    // bytes of one character make one, and four make two.
    return TextWithRoomBefore(bytes.size(), [&bytes](QString& text) {
        Utf8Pieces pieces(text);
        pieces.Append(bytes);
        pieces.Finish();
    });
}

} // namespace

void LineField::PasteFrom(QClipboard::Mode mode) {
    // Goes in as incoming text, unlike typed keys, so insertsAsOneLine applies to it.
    model_->InsertIncoming(IncomingText(mode));
}

void LineField::ShareSelection() const {
    CopyTo(QClipboard::Selection);
}

// Every change of the text arrives here after the model has made it. The revision goes up first,
// so that no step below takes the old layout for a current one, and the index and direction follow
// the text before the view is moved.
void LineField::TextEdited(qsizetype position, const QString& removed, const QString& inserted) {
    ++revision_;
    // Three characters replaced by one at position 5 are passed on as 5, 3, 1, next to the text as
    // it is after the edit.
    index_->Replaced(model_->Text(), position, removed.size(), inserted.size());
    direction_->TextEdited(model_->Text(), position, removed.size(), inserted.size());
    MoveViewWith(position, removed, inserted);
    ResetBlink();
    update();
    // Assistive tools are told last, when the field's own state fits the new text, because they
    // may ask for it in return.
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, static_cast<int>(position), removed, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void LineField::SelectionChanged() {
    // Whether the cursor blinks can depend on there being a selection, so this is worked out anew
    // and not just restarted.
    UpdateBlinking();
    update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, static_cast<int>(model_->SelectionStart()),
                                            static_cast<int>(model_->SelectionEnd()));
        // The cursor may be at the start of a selection made backwards, so its position is stated
        // as well.
        event.setCursorPosition(cursorPosition());
        QAccessible::updateAccessibility(&event);
    }
}

void LineField::CursorMoved() {
    ResetBlink();
    update();
    // The input method serves the widget with the focus, so a field without it has nothing to
    // report.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this, cursorPosition());
        QAccessible::updateAccessibility(&event);
    }
}

bool LineField::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        // Accepting the event makes Qt send the key as a key press and not trigger a shortcut.
        // Shortcuts of added menu actions are left out, or those actions would never get their
        // key.
        if (KeptFromShortcuts(key) && !IsContextMenuShortcut(key)) {
            event->accept();
            return true;
        }
    }
    // Any key shows the cursor again at once, also one that does nothing, as in QLineEdit.
    if (event->type() == QEvent::KeyRelease)
        UpdateBlinking();
    return QWidget::event(event);
}

void LineField::keyPressEvent(QKeyEvent* event) {
    if (!HandleKey(*event)) {
        // An ignored key goes on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    // Any handled key that leaves a selection, not only one that made it, offers it as the primary
    // selection.
    if (hasSelectedText())
        CopyTo(QClipboard::Selection);
}

bool LineField::HandleKey(const QKeyEvent& event) {
    // The direction is worked out before the key is known to be a movement, so with visual
    // movement each key press needs the stretch around the cursor.
    const KeyAction action = ActionFor(event, *model_, Direction());
    switch (action.kind) {
    case KeyAction::none:
        return false;
    case KeyAction::move:
        model_->MoveCursor(action.position, action.mark);
        break;
    case KeyAction::undo:
        undo();
        break;
    case KeyAction::redo:
        redo();
        break;
    case KeyAction::selectAll:
        selectAll();
        break;
    case KeyAction::copy:
        copy();
        break;
    case KeyAction::cut:
        cut();
        break;
    case KeyAction::paste:
        paste();
        break;
    case KeyAction::pasteSelection:
        PasteFrom(QClipboard::Selection);
        break;
    case KeyAction::backspace:
        backspace();
        break;
    case KeyAction::deleteForward:
        del();
        break;
    case KeyAction::deleteStartOfWord:
        model_->DeleteStartOfWord();
        break;
    case KeyAction::deleteEndOfWord:
        model_->DeleteEndOfWord();
        break;
    case KeyAction::cutEndOfLine:
        CutEndOfLine();
        break;
    case KeyAction::cutCompleteLine:
        CutCompleteLine();
        break;
    case KeyAction::type:
        // The whole text of the event goes in with one call, also when it holds several
        // characters.
        model_->Type(event.text());
        break;
    }
    return true;
}

void LineField::CutEndOfLine() {
    // The length is that of the whole text, so from position 3 of 10 it reaches past the end, and
    // the model has to stop it there.
    model_->SetSelection(model_->Cursor(), model_->Text().size());
    copy();
    del();
}

void LineField::CutCompleteLine() {
    selectAll();
    copy();
    del();
}

void LineField::focusInEvent(QFocusEvent* event) {
    // Coming in by keyboard selects everything, so that typing replaces it. A mouse click leaves
    // the cursor to the press, and an existing selection is kept.
    if ((event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
         event->reason() == Qt::ShortcutFocusReason) &&
        !hasSelectedText())
        selectAll();
    // UpdateBlinking reads this flag, so it has to be set first; focusOutEvent keeps the same
    // order.
    keyboardFocus_ = true;
    UpdateBlinking();
    QWidget::focusInEvent(event);
}

void LineField::focusOutEvent(QFocusEvent* event) {
    // The selection outlasts a switch to another window and an open popup, so the entries of the
    // context menu still have it to work on.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        deselect();
    // As in QLineEdit, the cursor goes also while a popup, such as the context menu, is open.
    keyboardFocus_ = false;
    UpdateBlinking();
    QWidget::focusOutEvent(event);
}

void LineField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // Widths measured in the old font no longer hold, so both the index and the stretch,
        // through its revision, have to be renewed.
        index_->SetFont(font());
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
    const bool blinks = hasFocus() && keyboardFocus_ && isEnabled() &&
                        (!hasSelectedText() ||
                         style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &option, this));
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers one showing and one hiding, so 1000 ms gives a timer of 500 ms. Zero
    // means a steady cursor, and 1 would halve to a timer of 0 that fires without pause.
    if (blinks && flashTime >= 2)
        blinkTimer_.start(flashTime / 2, this);
    else
        blinkTimer_.stop();
    // With a flash time too short to blink, the cursor is still shown, only without a timer to
    // hide it.
    cursorShown_ = blinks;
    update();
}

void LineField::ResetBlink() {
    // Starting the timer again gives the cursor a full half period in view after each edit or
    // move. Without a running timer, the state UpdateBlinking set stands.
    if (blinkTimer_.isActive()) {
        blinkTimer_.start(QGuiApplication::styleHints()->cursorFlashTime() / 2, this);
        cursorShown_ = true;
    }
}

void LineField::timerEvent(QTimerEvent* event) {
    // A stopped basic timer has the id 0, which no running timer has, so it never matches here.
    if (event->timerId() == blinkTimer_.timerId()) {
        cursorShown_ = !cursorShown_;
        update(cursorRect());
    } else if (event->timerId() == dragScrollTimer_.timerId()) {
        ScrollWhileDragging();
    } else if (event->timerId() == tripleClickTimer_.timerId()) {
        // Stopped at its first timeout, since basic timers repeat and this one is to run out once.
        tripleClickTimer_.stop();
    } else {
        QWidget::timerEvent(event);
    }
}

} // namespace bitremap
