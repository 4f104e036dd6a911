// SPDX-License-Identifier: MIT
#include "line_field/internal/utf8_pieces.h"

#include "line_field/text_with_room.h"

#include <QStringDecoder>

namespace bitremap {
namespace {

// Bytes after the first of a character, which no character of UTF-8 has more of.
constexpr qsizetype kMostFollowingBytes = 3;

bool IsFollowingByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Where the bytes could be cut so that each side decodes as in the whole: before a byte that
// can start a character, which no character before it takes in, or after as many following
// bytes as a character has at most. The last such place within the last bytes, else the end.
qsizetype LastCut(QByteArrayView bytes) {
    for (qsizetype at = bytes.size() - 1; at >= 0 && at >= bytes.size() - kMostFollowingBytes;
         --at) {
        if (!IsFollowingByte(bytes[at]))
            return at;
    }
    return bytes.size();
}

// The first such place after the start, within the first bytes, or -1 if the bytes end first.
qsizetype FirstCut(QByteArrayView bytes) {
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        if (!IsFollowingByte(bytes[at]) || at == kMostFollowingBytes)
            return at;
    }
    return bytes.size() >= kMostFollowingBytes ? bytes.size() : -1;
}

} // namespace

void Utf8Pieces::Append(QByteArrayView piece) {
    if (!held_.isEmpty()) {
        const qsizetype cut = FirstCut(piece);
        if (cut < 0) {
            held_.append(piece);
            return;
        }
        held_.append(piece.first(cut));
        Decode(held_);
        held_.clear();
        piece = piece.sliced(cut);
    }
    const qsizetype cut = LastCut(piece);
    Decode(piece.first(cut));
    held_ = piece.sliced(cut).toByteArray();
}

void Utf8Pieces::Finish() {
    Decode(held_);
    held_.clear();
}

void Utf8Pieces::Decode(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    // Each call decodes on its own; QString::fromUtf8 drops a byte order mark at the start of
    // the text only.
    QStringDecoder decoder(QStringConverter::Utf8,
                           started_ ? QStringConverter::Flag::Stateless |
                                          QStringConverter::Flag::ConvertInitialBom
                                    : QStringConverter::Flag::Stateless);
    started_ = true;
    AppendDecoded(text_, decoder, bytes);
}

} // namespace bitremap
