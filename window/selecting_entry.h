// SPDX-License-Identifier: MIT
#pragma once

#include "line_field/line_field.h"

namespace bitremap {

// A field of the window with the window's rules for selecting: arriving with Tab or Shift+Tab
// selects the whole text, and each click is reported, for the window to select the whole text
// too, after which the field puts what is selected into the primary selection. A click is a left
// press released over the field, reported once the field has handled the press and release
// itself; the release that ends a double-click is no click, so that the word the double-click
// selected stays selected.
class SelectingEntry : public LineField {
    Q_OBJECT

public:
    explicit SelectingEntry(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool leftPressed_ = false;
    bool releaseEndsDoubleClick_ = false;
};

} // namespace bitremap
