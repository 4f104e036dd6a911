// SPDX-License-Identifier: MIT
#include "line_field/internal/kept_text.h"

#include <QStringView>

#include <algorithm>
#include <utility>

namespace bitremap {
namespace {

// Removed characters held one after another are joined into one piece up to this length, so that
// a run of Backspaces or Deletes through a kept stretch leaves a few pieces, not one a key.
constexpr qsizetype kJoinedPiece = 4096;

} // namespace

KeptText::KeptText(const QString& text, qsizetype start, qsizetype length) : text_(&text) {
    Append(pieces_, {QString(), start, length});
}

QString KeptText::Text() const {
    const auto source = [this](const Piece& piece) -> const QString& {
        return piece.held.isEmpty() ? *text_ : piece.held;
    };
    // A stretch still whole in one string is shared with it, as QString shares a copy.
    if (pieces_.size() == 1)
        return source(pieces_.front()).mid(pieces_.front().from, pieces_.front().length);
    qsizetype length = 0;
    for (const Piece& piece : pieces_)
        length += piece.length;
    QString text;
    text.reserve(length);
    for (const Piece& piece : pieces_)
        text.append(QStringView(source(piece)).sliced(piece.from, piece.length));
    return text;
}

void KeptText::Replacing(qsizetype position, const QString& removed, qsizetype inserted) {
    const qsizetype end = position + removed.size();
    const qsizetype shift = inserted - removed.size();
    std::vector<Piece> pieces;
    pieces.reserve(pieces_.size() + 2);
    for (Piece& piece : pieces_) {
        const qsizetype pieceEnd = piece.from + piece.length;
        if (!piece.held.isEmpty() || pieceEnd <= position) {
            Append(pieces, std::move(piece));
        } else if (piece.from >= end) {
            // Also a piece that starts where characters are inserted: they go before it.
            Append(pieces, {QString(), piece.from + shift, piece.length});
        } else {
            const qsizetype overlapFrom = std::max(piece.from, position);
            const qsizetype overlapEnd = std::min(pieceEnd, end);
            Append(pieces, {QString(), piece.from, overlapFrom - piece.from});
            Append(pieces, {removed, overlapFrom - position, overlapEnd - overlapFrom});
            Append(pieces, {QString(), end + shift, pieceEnd - overlapEnd});
        }
    }
    pieces_ = std::move(pieces);
}

void KeptText::Release(const QString& text) {
    for (Piece& piece : pieces_) {
        if (piece.held.isEmpty())
            piece.held = text;
    }
    text_ = nullptr;
}

void KeptText::Append(std::vector<Piece>& pieces, Piece piece) {
    if (piece.length == 0)
        return;
    if (!pieces.empty() && !pieces.back().held.isEmpty() && !piece.held.isEmpty() &&
        pieces.back().length + piece.length <= kJoinedPiece) {
        Piece& last = pieces.back();
        QString joined;
        joined.reserve(last.length + piece.length);
        joined.append(QStringView(last.held).sliced(last.from, last.length));
        joined.append(QStringView(piece.held).sliced(piece.from, piece.length));
        last = {std::move(joined), 0, last.length + piece.length};
        return;
    }
    pieces.push_back(std::move(piece));
}

} // namespace bitremap
