// SPDX-License-Identifier: MIT
#include "window/clickable_line_edit.h"

#include <QFocusEvent>
#include <QMouseEvent>

namespace bitremap {

ClickableLineEdit::ClickableLineEdit(QWidget* parent) : LineField(parent) {}

void ClickableLineEdit::focusInEvent(QFocusEvent* event) {
    LineField::focusInEvent(event);
    // LineField, like QLineEdit, does this only when nothing is selected yet; the whole text is
    // meant here.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        selectAll();
}

void ClickableLineEdit::mousePressEvent(QMouseEvent* event) {
    LineField::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        leftPressed_ = true;
}

void ClickableLineEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    LineField::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        releaseEndsDoubleClick_ = true;
}

void ClickableLineEdit::mouseReleaseEvent(QMouseEvent* event) {
    LineField::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const bool isClick =
        leftPressed_ && !releaseEndsDoubleClick_ && rect().contains(event->position().toPoint());
    leftPressed_ = false;
    releaseEndsDoubleClick_ = false;
    if (!isClick)
        return;
    emit clicked();
    // What the click selected is what a middle click elsewhere pastes.
    ShareSelection();
}

} // namespace bitremap
