// SPDX-License-Identifier: MIT
#include "window/selecting_entry.h"

#include <QFocusEvent>
#include <QMouseEvent>

namespace bitremap {

SelectingEntry::SelectingEntry(QWidget* parent) : LineField(parent) {}

void SelectingEntry::focusInEvent(QFocusEvent* event) {
    LineField::focusInEvent(event);
    // LineField, like QLineEdit, does this only when nothing is selected yet; the whole text is
    // meant here.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        selectAll();
}

void SelectingEntry::mousePressEvent(QMouseEvent* event) {
    LineField::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        leftPressed_ = true;
}

void SelectingEntry::mouseDoubleClickEvent(QMouseEvent* event) {
    LineField::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        releaseEndsDoubleClick_ = true;
}

void SelectingEntry::mouseReleaseEvent(QMouseEvent* event) {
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
