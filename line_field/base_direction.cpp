// SPDX-License-Identifier: MIT
#include "line_field/internal/base_direction.h"

#include <QChar>

namespace bitremap {
namespace {

// One character as the search for a line's direction reads it.
struct Character {
    qsizetype position;
    qsizetype length;
    QChar::Direction direction;
};

// The character at position: a surrogate pair whole, and half of one alone as the replacement
// character, as QString reads them.
Character At(QStringView text, qsizetype position) {
    const QChar first = text[position];
    if (first.isHighSurrogate() && position + 1 < text.size() &&
        text[position + 1].isLowSurrogate())
        return {position, 2, QChar::direction(QChar::surrogateToUcs4(first, text[position + 1]))};
    if (first.isSurrogate())
        return {position, 1, QChar::direction(char32_t{QChar::ReplacementCharacter})};
    return {position, 1, first.direction()};
}

bool IsStrong(QChar::Direction direction) {
    return direction == QChar::DirL || direction == QChar::DirR || direction == QChar::DirAL;
}

bool OpensIsolate(QChar::Direction direction) {
    return direction == QChar::DirRLI || direction == QChar::DirLRI || direction == QChar::DirFSI;
}

bool MattersToDirection(QChar::Direction direction) {
    return IsStrong(direction) || OpensIsolate(direction) || direction == QChar::DirPDI;
}

// The first character from from that is strong or an isolate control, the one that starts at
// to or beyond it excluded; a length of 0 where there is none.
Character FirstThatMatters(QStringView text, qsizetype from, qsizetype to) {
    for (qsizetype at = from; at < to;) {
        const Character character = At(text, at);
        if (MattersToDirection(character.direction))
            return character;
        at += character.length;
    }
    return {to, 0, QChar::DirON};
}

} // namespace

void BaseDirection::TextEdited(QStringView text, qsizetype position, qsizetype removed,
                               qsizetype inserted) {
    if (deciderLength_ > 0 && position >= decider_ + deciderLength_)
        return;
    if (isolatesBefore_)
        return FindFrom(text, 0);
    // The text before the edit decides nothing, but its last character may now pair with the
    // first inserted one, as the last inserted one may with the character after it.
    const qsizetype from =
        position > 0 && text[position - 1].isHighSurrogate() ? position - 1 : position;
    const qsizetype insertedEnd = position + inserted;
    if (const Character found = FirstThatMatters(text, from, insertedEnd); found.length > 0)
        return FindFrom(text, found.position);
    // What followed the edit decided nothing where nothing before it did.
    if (deciderLength_ == 0) {
        decider_ = text.size();
        return;
    }
    if (position + removed > decider_)
        return FindFrom(text, insertedEnd);
    decider_ += inserted - removed;
}

void BaseDirection::FindFrom(QStringView text, qsizetype from) {
    int isolateLevel = 0;
    isolatesBefore_ = false;
    for (qsizetype at = from;;) {
        const Character found = FirstThatMatters(text, at, text.size());
        if (found.length == 0 || (IsStrong(found.direction) && isolateLevel == 0)) {
            decider_ = found.position;
            deciderLength_ = found.length;
            rightToLeft_ = found.direction == QChar::DirR || found.direction == QChar::DirAL;
            return;
        }
        isolatesBefore_ = isolatesBefore_ || !IsStrong(found.direction);
        if (OpensIsolate(found.direction))
            ++isolateLevel;
        else if (found.direction == QChar::DirPDI && isolateLevel > 0)
            --isolateLevel;
        at = found.position + found.length;
    }
}

} // namespace bitremap
