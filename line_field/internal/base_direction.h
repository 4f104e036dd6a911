// SPDX-License-Identifier: MIT
#pragma once

#include <QStringView>

namespace bitremap {

// A line's direction as QString::isRightToLeft() finds it, from its first character of strong
// direction outside directional isolates, kept through the line's edits so that an edit costs
// what it touches: the place of that character is kept, and an edit looks only at what it
// inserts, unless it reaches that character, when the search goes on from the edit. A line
// whose start holds isolate controls before that character is searched from its start again.
class BaseDirection {
public:
    // The line is now text, in which inserted characters at position took the place of removed
    // ones.
    void TextEdited(QStringView text, qsizetype position, qsizetype removed, qsizetype inserted);

    bool IsRightToLeft() const { return rightToLeft_; }

private:
    // Finds the deciding character from `from` on, where the text before it decides nothing and
    // holds no isolate control.
    void FindFrom(QStringView text, qsizetype from);

    // The deciding character's place and length in the text, or the text's end and 0.
    qsizetype decider_ = 0;
    qsizetype deciderLength_ = 0;
    bool rightToLeft_ = false;
    // Whether the text before the deciding character holds isolate controls, which make what
    // any edit before it decides depend on all the text before the edit.
    bool isolatesBefore_ = false;
};

} // namespace bitremap
