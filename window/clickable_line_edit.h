// SPDX-License-Identifier: MIT
#pragma once

#include "line_field/line_field.h"

namespace bitremap {

// A single-line field that reports a click, that is a left press released over the field, once
// the field has handled the press and release itself. The release that ends a double-click is
// no click, so that the word the double-click selected stays selected. What a click leaves
// selected goes to the primary selection. Arriving with Tab or Shift+Tab selects the whole text.
class ClickableLineEdit : public LineField {
    Q_OBJECT

public:
    explicit ClickableLineEdit(QWidget* parent = nullptr);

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
