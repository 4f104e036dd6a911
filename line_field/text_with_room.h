// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace bitremap {

// A long text made for a field with room before its first character, so that a character typed
// at its start takes that room and moves nothing: QString keeps free space at either end of its
// buffer, but a text made plainly has none before it. append writes the text into the QString it
// is given, with room for size characters; more grow it as any QString grows.
template <class Append>
QString TextWithRoomBefore(qsizetype size, Append append) {
    // A run of typing at the start, beyond which QString makes room of its own.
    constexpr qsizetype kRoomBefore = 64;
    QString text;
    text.reserve(kRoomBefore + size);
    text.fill(u' ', kRoomBefore);
    append(text);
    return text.remove(0, kRoomBefore);
}

// Decodes utf8 with decoder straight onto the end of text, in text's own buffer, so that a long
// text is made once: UTF-8 never takes fewer bytes than UTF-16 takes units, and the room that
// resize adds is not filled first.
inline void AppendDecoded(QString& text, QStringDecoder& decoder, QByteArrayView utf8) {
    const qsizetype size = text.size();
    text.resize(size + utf8.size());
    const QChar* end = decoder.appendToBuffer(text.data() + size, utf8);
    text.truncate(end - text.constData());
}

// Whether a character typed at the start of text would take room its buffer has before it.
inline bool HasRoomBefore(const QString& text) {
    return text.data_ptr().freeSpaceAtBegin() > 0;
}

} // namespace bitremap
