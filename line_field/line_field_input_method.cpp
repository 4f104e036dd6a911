// SPDX-License-Identifier: MIT
// The field and an input method: text being composed is shown at the cursor and is no part of
// the text until it is committed; the input method sees the text around the cursor.
#include "line_field/internal/line_field_model.h"
#include "line_field/line_field.h"

#include <QInputMethodEvent>
#include <QTextCharFormat>

#include <algorithm>
#include <limits>

namespace bitremap {
namespace {

// How much text around the cursor an input method sees.
constexpr qsizetype kSurroundingText = 1024;

} // namespace

// The commit is applied before the new composition is stored, because the composed text is laid
// out at the cursor as the commit leaves it.
void LineField::inputMethodEvent(QInputMethodEvent* event) {
    // An event may remove text without committing any, so a replacement length alone is enough.
    // With neither, only the composition changes.
    const bool replaces = !event->commitString().isEmpty() || event->replacementLength() > 0;
    if (replaces) {
        // A commit replaces the selection, else the stretch around the cursor it names.
        qsizetype from = model_->SelectionStart(), to = model_->SelectionEnd();
        if (!hasSelectedText()) {
            // The replacement start counts from the cursor and may be negative: cursor 10, start
            // -3 and length 3 replace 7 to 10. Both ends are kept within the text.
            from = std::clamp<qsizetype>(model_->Cursor() + event->replacementStart(), 0,
                                         model_->Text().size());
            to = std::min(from + event->replacementLength(), model_->Text().size());
        }
        model_->ReplaceIncoming(from, to, event->commitString());
    }
    preedit_ = event->preeditString();
    // Without a cursor attribute, the cursor stands after the composed text.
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
            // These offsets count in the text itself, after any commit above, and are followed
            // only when nothing is being composed.
            setSelection(attribute.start, attribute.length);
        }
    }
    // The cached layout is reused while revision, cursor and width match. A change of composition
    // alone alters neither cursor nor width, so without this step the old composition would stay
    // on screen.
    ++revision_;
    ResetBlink();
    update();
}

QVariant LineField::inputMethodQuery(Qt::InputMethodQuery query) const {
    const QString& text = model_->Text();
    const qsizetype cursor = model_->Cursor();
    const qsizetype selectionStart = model_->SelectionStart();
    const qsizetype selectionEnd = model_->SelectionEnd();
    // Start of the window of text reported: 1976 for a cursor at 3000, 0 for a cursor at 500.
    const qsizetype around = std::max<qsizetype>(0, cursor - kSurroundingText);
    // The anchor is the end of the selection where the cursor is not: with 3 to 8 selected and the
    // cursor at 8, it is 3.
    const qsizetype anchor = cursor == selectionStart ? selectionEnd : selectionStart;
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return cursorRect();
    case Qt::ImAnchorRectangle:
        return characterRect(static_cast<int>(anchor)).united(cursorRect());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        // Counted from the start of the window, to match the surrounding text; the absolute
        // position counts from the start of the whole text.
        return static_cast<int>(cursor - around);
    case Qt::ImAbsolutePosition:
        return static_cast<int>(cursor);
    case Qt::ImAnchorPosition:
        // An anchor left of the window is reported as 0, not as a negative position.
        return static_cast<int>(std::max(anchor, around) - around);
    case Qt::ImSurroundingText:
        return text.mid(around, 2 * kSurroundingText);
    case Qt::ImCurrentSelection:
        // Cut to the same window: with 500 to 3000 selected and the cursor at 3000, only 1976 to
        // 3000 is returned.
        return text.mid(std::max(selectionStart, around),
                        std::min(selectionEnd, around + 2 * kSurroundingText) -
                            std::max(selectionStart, around));
    case Qt::ImTextBeforeCursor:
        return text.mid(around, cursor - around);
    case Qt::ImTextAfterCursor:
        return text.mid(cursor, kSurroundingText);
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

} // namespace bitremap
