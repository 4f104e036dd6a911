// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <vector>

namespace bitremap {

// A stretch of a field's text as it was when it was kept, such as what went into the clipboard,
// which later edits of the field leave as it was without its being copied first: it refers to
// the characters of the text that no edit has touched since and holds those that edits removed,
// so that an edit costs what it removed, not what was kept. The field tells it of each edit
// before the edit happens, and lets it go before the field's text goes.
class KeptText {
public:
    // The length characters of text from start; text is the field's, which must tell this of
    // its every change.
    KeptText(const QString& text, qsizetype start, qsizetype length);

    // The stretch as it was kept; a copy made now.
    QString Text() const;

    // The field's text is about to lose removed at position and to gain inserted characters
    // there.
    void Replacing(qsizetype position, const QString& removed, qsizetype inserted);
    // The field's text, which is text, is about to go: what was kept of it holds it now.
    void Release(const QString& text);

private:
    // Characters of held, or of the field's text while held is empty: a held piece is never.
    struct Piece {
        QString held;
        qsizetype from, length;
    };

    static void Append(std::vector<Piece>& pieces, Piece piece);

    const QString* text_;
    std::vector<Piece> pieces_;
};

} // namespace bitremap
