// SPDX-License-Identifier: MIT
#pragma once

namespace bitremap {

// Lets screen readers read a LineField as they read a QLineEdit: an editable text with its text,
// cursor, selection and character extents. Installing more than once does nothing more.
void InstallLineFieldAccessibility();

} // namespace bitremap
