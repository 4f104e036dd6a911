// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace bitremap {

// UTF-8 that comes in pieces, such as a transfer from another program, decoded straight onto the
// end of a text as it comes, so that the text is made once, in its own buffer. The text gets the
// characters QString::fromUtf8 makes of all the pieces joined, invalid bytes and a leading byte
// order mark alike, however the pieces split them.
class Utf8Pieces {
public:
    // Appends to text, which nothing else changes until Finish().
    explicit Utf8Pieces(QString& text) : text_(text) {}

    void Append(QByteArrayView piece);
    // The bytes held back for a character that a piece cut through are decoded as they are.
    void Finish();

private:
    // Decodes bytes that start and end where QString::fromUtf8 of the whole starts a character.
    void Decode(QByteArrayView bytes);

    QString& text_;
    // The last bytes so far, from a place where a character may start, up to three but for a
    // run of pieces that each bring less.
    QByteArray held_;
    bool started_ = false;
};

} // namespace bitremap
