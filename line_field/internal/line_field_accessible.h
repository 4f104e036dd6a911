// SPDX-License-Identifier: MIT
#pragma once

namespace bitremap {

// Lets screen readers read and edit a LineField as they do a QLineEdit: an editable text with its
// text, cursor, selection, character extents and pieces, which they can insert into, delete from
// and replace, each edit an undo step. Installing more than once does nothing more.
void InstallLineFieldAccessibility();

} // namespace bitremap
