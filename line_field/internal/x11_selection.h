// SPDX-License-Identifier: MIT
#pragma once

#include <QClipboard>
#include <QString>

#include <optional>

namespace bitremap {

// The text of the X clipboard or primary selection (mode) that another program holds, read
// from it in pieces over a connection of its own and decoded as the pieces come into a text
// with room before it (TextWithRoomBefore), so that the line is made once: QClipboard gathers
// the whole transfer first, decodes it into a new text, and the field then copies that into one
// with room. The text is what QClipboard::text() gives, and an empty one where the holder stops
// answering, as QClipboard gives then, after one wait. Nothing where the platform is not X11,
// where this program holds the selection or where the holder offers no UTF-8 text or refuses
// it: QClipboard then says what there is.
std::optional<QString> ForeignX11SelectionText(QClipboard::Mode mode);

} // namespace bitremap
