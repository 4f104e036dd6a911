// SPDX-License-Identifier: MIT
// The field under the mouse: clicks, drags, double and triple clicks, the middle button's paste
// of the primary selection, and text dropped into it.
#include "line_field/internal/line_field_model.h"
#include "line_field/internal/text_on_request.h"
#include "line_field/line_field.h"

#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

#include <cstdlib>

namespace bitremap {
namespace {

constexpr int kDragScrollInterval = 50;

} // namespace

void LineField::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    pressY_ = point.y();
    if (event->button() == Qt::RightButton)
        return;
    if (tripleClickTimer_.isActive() &&
        (point - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
        selectAll();
        return;
    }
    model_->MoveCursor(PositionAtX(point.x()), event->modifiers() & Qt::ShiftModifier);
}

void LineField::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    dragX_ = point.x();
    // Far enough below the press the selection runs to the end of the line, far enough above
    // it to the start, however long the line; in a right-to-left layout the other way round.
    const int threshold = QGuiApplication::styleHints()->mouseQuickSelectionThreshold();
    const bool quick = threshold > 0 && std::abs(point.y() - pressY_) > threshold;
    const bool towardsEnd = (point.y() > pressY_) == (layoutDirection() == Qt::LeftToRight);
    if (quick)
        model_->MoveCursor(towardsEnd ? model_->Text().size() : 0, true);
    else
        model_->MoveCursor(PositionAtX(dragX_), true);
    const QRect lineRect = LineRect();
    if (!quick && (dragX_ < lineRect.left() || dragX_ > lineRect.right()))
        dragScrollTimer_.start(kDragScrollInterval, this);
    else
        dragScrollTimer_.stop();
}

// While a drag holds the mouse beyond an edge, the text goes on moving under it.
void LineField::ScrollWhileDragging() {
    const QRect lineRect = LineRect();
    const int step = dragX_ < lineRect.left() ? -1 : 1;
    const qsizetype edge = PositionAtX(step < 0 ? lineRect.left() : lineRect.right());
    const qsizetype target = step < 0
                                 ? model_->PreviousCursorPosition(edge, QTextLayout::SkipCharacters)
                                 : model_->NextCursorPosition(edge, QTextLayout::SkipCharacters);
    model_->MoveCursor(target, true);
    repaint();
}

void LineField::mouseReleaseEvent(QMouseEvent* event) {
    dragScrollTimer_.stop();
    if (!QGuiApplication::clipboard()->supportsSelection())
        return;
    if (event->button() == Qt::LeftButton) {
        ShareSelection();
    } else if (event->button() == Qt::MiddleButton) {
        deselect();
        PasteFrom(QClipboard::Selection);
    }
}

void LineField::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    model_->SelectWordAt(PositionAtX(point.x()));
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
    model_->MoveCursor(PositionAtX(event->position().toPoint().x()), false);
    cursorShown_ = true;
    update();
}

void LineField::dragLeaveEvent(QDragLeaveEvent*) {
    UpdateBlinking();
}

void LineField::dropEvent(QDropEvent* event) {
    const QString dropped = event->mimeData()->text();
    if (dropped.isNull()) {
        event->ignore();
        return;
    }
    model_->MoveCursor(PositionAtX(event->position().toPoint().x()), false);
    event->acceptProposedAction();
    model_->InsertIncoming(dropped);
    UpdateBlinking();
}

} // namespace bitremap
