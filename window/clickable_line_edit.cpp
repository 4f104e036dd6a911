// SPDX-License-Identifier: MIT
#include "window/clickable_line_edit.h"

#include <QFocusEvent>
#include <QMouseEvent>

#include <limits>

namespace bitremap {

ClickableLineEdit::ClickableLineEdit(QWidget* parent) : QLineEdit(parent) {
    // QLineEdit cuts its text at 32767 characters by default, which would silently truncate a
    // long input line or the output made from it.
    setMaxLength(std::numeric_limits<int>::max());
}

void ClickableLineEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // QLineEdit does this only when nothing is selected yet; the whole text is meant here.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        selectAll();
}

void ClickableLineEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        leftPressed_ = true;
}

void ClickableLineEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        releaseEndsDoubleClick_ = true;
}

void ClickableLineEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const bool isClick =
        leftPressed_ && !releaseEndsDoubleClick_ && rect().contains(event->position().toPoint());
    leftPressed_ = false;
    releaseEndsDoubleClick_ = false;
    if (isClick)
        emit clicked();
}

} // namespace bitremap
