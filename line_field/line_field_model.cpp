// SPDX-License-Identifier: MIT
#include "line_field/internal/line_field_model.h"

#include "line_field/internal/kept_text.h"
#include "line_field/internal/text_segments.h"
#include "line_field/text_with_room.h"

#include <algorithm>
#include <utility>

namespace bitremap {
namespace {

// The characters on the other side of a position that a boundary next to it may depend on.
constexpr qsizetype kBoundaryContext = 8;
// How far the text beyond a position is first laid out to find the boundary there.
constexpr qsizetype kFirstReach = 64;

bool IsLineBreakOrZero(QChar c) {
    return c == u'\r' || c == u'\n' || c.isNull();
}

bool HoldsLineBreakOrZero(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), IsLineBreakOrZero);
}

// text with each line break turned into one space and its zero characters left out, with room
// before it.
QString AsOneLine(const QString& text) {
    return TextWithRoomBefore(text.size(), [&text](QString& line) {
        auto from = text.cbegin();
        for (auto next = std::find_if(from, text.cend(), IsLineBreakOrZero); next != text.cend();
             next = std::find_if(from, text.cend(), IsLineBreakOrZero)) {
            line.append(QStringView(from, next));
            // CR LF is one line break: its LF gives the space.
            if (*next == u'\r' && next + 1 != text.cend() && next[1] == u'\n')
                ++next;
            if (!next->isNull())
                line += u' ';
            from = next + 1;
        }
        line.append(QStringView(from, text.cend()));
    });
}

// QString moves the characters after an edit, and only those, or with room before the text and
// an edit at its start none at all; a text that is replaced whole is taken, not copied.
void ReplaceIn(QString& text, qsizetype position, qsizetype length, const QString& inserted) {
    if (length == text.size())
        text = inserted;
    else if (length == 0)
        text.insert(position, inserted);
    else if (inserted.isEmpty())
        text.remove(position, length);
    else
        text.replace(position, length, inserted);
}

} // namespace

LineFieldModel::LineFieldModel(Observer& observer) : observer_(observer) {}

LineFieldModel::~LineFieldModel() {
    for (const std::weak_ptr<KeptText>& kept : kept_) {
        if (const std::shared_ptr<KeptText> text = kept.lock())
            text->Release(text_);
    }
}

QString LineFieldModel::SelectedText() const {
    return text_.mid(selectionStart_, selectionEnd_ - selectionStart_);
}

std::shared_ptr<const KeptText> LineFieldModel::KeepSelection() {
    std::erase_if(kept_, [](const std::weak_ptr<KeptText>& kept) { return kept.expired(); });
    auto kept = std::make_shared<KeptText>(text_, selectionStart_, selectionEnd_ - selectionStart_);
    kept_.push_back(kept);
    return kept;
}

void LineFieldModel::SetText(const QString& text) {
    steps_.clear();
    undoneFrom_ = 0;
    Separate();
    cursor_ = selectionStart_ = selectionEnd_ = text.size();
    ReplaceText(0, text_.size(), text);
    observer_.CursorMoved();
}

void LineFieldModel::Clear() {
    // The cursor stays where it is for undo to bring back, as QLineEdit's does.
    selectionStart_ = 0;
    selectionEnd_ = text_.size();
    RemoveSelection(EditKind::other);
}

void LineFieldModel::SetCursorPosition(qsizetype position) {
    if (position <= text_.size())
        MoveCursor(std::max<qsizetype>(position, 0), false);
}

void LineFieldModel::MoveCursor(qsizetype position, bool mark) {
    if (position != cursor_)
        Separate();
    const bool selectionChanges = mark || HasSelection();
    if (mark) {
        qsizetype anchor = cursor_;
        if (HasSelection() && cursor_ == selectionStart_)
            anchor = selectionEnd_;
        else if (HasSelection() && cursor_ == selectionEnd_)
            anchor = selectionStart_;
        selectionStart_ = std::min(anchor, position);
        selectionEnd_ = std::max(anchor, position);
    } else {
        selectionStart_ = selectionEnd_ = position;
    }
    cursor_ = position;
    if (selectionChanges)
        observer_.SelectionChanged();
    observer_.CursorMoved();
}

void LineFieldModel::SetSelection(qsizetype start, qsizetype length) {
    if (start < 0 || start > text_.size())
        return;
    Separate();
    if (length > 0) {
        selectionStart_ = start;
        selectionEnd_ = std::min(start + length, text_.size());
        cursor_ = selectionEnd_;
    } else if (length < 0) {
        selectionStart_ = std::max<qsizetype>(0, start + length);
        selectionEnd_ = start;
        cursor_ = selectionStart_;
    } else {
        selectionStart_ = selectionEnd_ = cursor_ = start;
    }
    SelectionAndCursorChanged();
}

void LineFieldModel::Deselect() {
    MoveCursor(cursor_, false);
}

void LineFieldModel::SelectAll() {
    // Of an empty line, it moves nothing, and an edit after it may join the step before.
    if (!text_.isEmpty())
        Separate();
    selectionStart_ = 0;
    selectionEnd_ = cursor_ = text_.size();
    SelectionAndCursorChanged();
}

void LineFieldModel::SelectWordAt(qsizetype position) {
    const qsizetype next = std::min(position + 1, text_.size());
    const qsizetype start = PreviousCursorPosition(next, QTextLayout::SkipWords);
    MoveCursor(start, false);
    qsizetype end = NextCursorPosition(start, QTextLayout::SkipWords);
    while (end > position && text_.at(end - 1).isSpace())
        --end;
    MoveCursor(end, true);
}

void LineFieldModel::SelectionAndCursorChanged() {
    observer_.SelectionChanged();
    observer_.CursorMoved();
}

void LineFieldModel::Type(const QString& text) {
    // Typing over a selection starts a step, also over one that an undo brought back.
    if (HasSelection())
        Separate();
    Replace(selectionStart_, selectionEnd_, text, EditKind::typing);
}

void LineFieldModel::Backspace() {
    if (HasSelection())
        return RemoveSelection(EditKind::backspace);
    if (cursor_ == 0)
        return;
    qsizetype from = cursor_ - 1;
    if (from > 0 && text_.at(from).isLowSurrogate() && text_.at(from - 1).isHighSurrogate())
        --from;
    Replace(from, cursor_, QString(), EditKind::backspace);
}

void LineFieldModel::Delete() {
    if (HasSelection())
        return RemoveSelection(EditKind::forwardDelete);
    if (cursor_ < text_.size())
        Replace(cursor_, NextCharacter(), QString(), EditKind::forwardDelete);
}

void LineFieldModel::DeleteSelection() {
    RemoveSelection(EditKind::other);
}

void LineFieldModel::DeleteStartOfWord() {
    MoveCursor(PreviousWord(), true);
    if (HasSelection())
        Delete();
}

void LineFieldModel::DeleteEndOfWord() {
    MoveCursor(NextWord(), true);
    Delete();
}

// Text that takes the place of the whole text becomes it, buffer and all. Where nothing else
// holds it and its buffer has no room before it, as what QClipboard brings from another
// program, it is copied with room before it: else the first character typed at the start would
// copy the line, a cost that belongs to the paste, which costs what the line does anyway, not
// to a keystroke; and the copy's memory is only borrowed, since the text it is made of goes
// right after. A text held elsewhere, such as this program's own clipboard, is shared instead,
// which the first edit then ends with a copy anyway.
QString LineFieldModel::Incoming(const QString& text, qsizetype from, qsizetype to) const {
    if (insertsAsOneLine_ && HoldsLineBreakOrZero(text))
        return AsOneLine(text);
    if (from == 0 && to == text_.size() && !text.isEmpty() && text.isDetached() &&
        !HasRoomBefore(text))
        return TextWithRoomBefore(text.size(), [&text](QString& copy) { copy.append(text); });
    return text;
}

void LineFieldModel::InsertIncoming(const QString& text) {
    const QString incoming = Incoming(text, selectionStart_, selectionEnd_);
    if (incoming.isEmpty() && !HasSelection())
        return;
    ReplaceAsOneStep(selectionStart_, selectionEnd_, incoming);
}

void LineFieldModel::ReplaceIncoming(qsizetype from, qsizetype to, const QString& text) {
    const auto place = [this](qsizetype offset) {
        return std::clamp<qsizetype>(offset, 0, text_.size());
    };
    const qsizetype start = place(std::min(from, to)), end = place(std::max(from, to));
    ReplaceAsOneStep(start, end, Incoming(text, start, end));
}

void LineFieldModel::ReplaceAsOneStep(qsizetype from, qsizetype to, const QString& inserted) {
    Separate();
    Replace(from, to, inserted, EditKind::other);
    Separate();
}

void LineFieldModel::Undo() {
    if (!IsUndoAvailable())
        return;
    UndoStep& step = steps_[--undoneFrom_];
    for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit)
        Apply(*edit, false);
    cursor_ = step.cursorBefore;
    selectionStart_ = step.selectionStartBefore;
    selectionEnd_ = step.selectionEndBefore;
    // What comes next joins the step before, as it would have joined it instead of this one.
    separated_ = separated_ || step.startedApart;
    SelectionAndCursorChanged();
}

void LineFieldModel::Redo() {
    if (!IsRedoAvailable())
        return;
    UndoStep& step = steps_[undoneFrom_++];
    for (StepEdit& edit : step.edits)
        Apply(edit, true);
    if (undoneFrom_ < steps_.size()) {
        const UndoStep& next = steps_[undoneFrom_];
        selectionStart_ = next.selectionStartBefore;
        selectionEnd_ = next.selectionEndBefore;
        // Backspace takes the cursor back over the character before it removes it.
        const bool backOverCharacter =
            next.kind == EditKind::backspace && selectionStart_ == selectionEnd_;
        cursor_ = backOverCharacter ? next.edits.front().position : next.cursorBefore;
        if (backOverCharacter)
            selectionStart_ = selectionEnd_ = cursor_;
    } else {
        const StepEdit& last = step.edits.back();
        cursor_ = selectionStart_ = selectionEnd_ = last.position + last.insertedLength;
    }
    SelectionAndCursorChanged();
}

void LineFieldModel::Apply(StepEdit& edit, bool forward) {
    // What goes in is then in the text, and what goes out is then absent.
    const QString added = std::exchange(edit.absent, QString());
    edit.absent =
        ReplaceText(edit.position, forward ? edit.removedLength : edit.insertedLength, added);
}

QString LineFieldModel::ReplaceText(qsizetype position, qsizetype length, const QString& inserted) {
    QString removed = text_.mid(position, length);
    for (const std::weak_ptr<KeptText>& kept : kept_) {
        if (const std::shared_ptr<KeptText> text = kept.lock())
            text->Replacing(position, removed, inserted.size());
    }
    ReplaceIn(text_, position, length, inserted);
    observer_.TextEdited({position, removed, inserted});
    return removed;
}

void LineFieldModel::Replace(qsizetype from, qsizetype to, const QString& inserted, EditKind kind) {
    if (from == to && inserted.isEmpty())
        return;
    // An edit after an undo drops what could be redone and may join the step before it.
    steps_.resize(undoneFrom_);
    const bool joins = !separated_ && kind != EditKind::other && !steps_.empty() &&
                       (steps_.back().kind == kind || steps_.back().removedSelection);
    if (joins) {
        steps_.back().kind = kind;
        steps_.back().removedSelection = false;
    } else {
        steps_.push_back({kind, {}, cursor_, selectionStart_, selectionEnd_, separated_});
    }
    steps_.back().edits.push_back(
        {from, to - from, inserted.size(), ReplaceText(from, to - from, inserted)});
    undoneFrom_ = steps_.size();
    separated_ = false;
    const bool hadSelection = HasSelection();
    cursor_ = selectionStart_ = selectionEnd_ = from + inserted.size();
    if (hadSelection)
        observer_.SelectionChanged();
    observer_.CursorMoved();
}

void LineFieldModel::RemoveSelection(EditKind kind) {
    if (!HasSelection())
        return;
    Separate();
    Replace(selectionStart_, selectionEnd_, QString(), kind);
    steps_.back().removedSelection = true;
}

// Found by a QTextLayout of the text around position, widened until the boundary lies inside it,
// so that a boundary costs what lies around it, however long the line.
qsizetype LineFieldModel::NextCursorPosition(qsizetype position,
                                             QTextLayout::CursorMode mode) const {
    for (qsizetype reach = kFirstReach;; reach *= 8) {
        const qsizetype from =
            ViewStartBefore(text_, std::max<qsizetype>(0, position - kBoundaryContext));
        const qsizetype to = std::min(text_.size(), position + reach);
        const QTextLayout layout(text_.mid(from, to - from));
        const qsizetype next = from + layout.nextCursorPosition(position - from, mode);
        if (next < to || to == text_.size())
            return next;
    }
}

qsizetype LineFieldModel::PreviousCursorPosition(qsizetype position,
                                                 QTextLayout::CursorMode mode) const {
    for (qsizetype reach = kFirstReach;; reach *= 8) {
        const qsizetype from = ViewStartBefore(text_, std::max<qsizetype>(0, position - reach));
        const qsizetype to = std::min(text_.size(), position + kBoundaryContext);
        const QTextLayout layout(text_.mid(from, to - from));
        const qsizetype previous = from + layout.previousCursorPosition(position - from, mode);
        if (previous > from || from == 0)
            return previous;
    }
}

qsizetype LineFieldModel::NextCharacter() const {
    return NextCursorPosition(cursor_, QTextLayout::SkipCharacters);
}

qsizetype LineFieldModel::PreviousCharacter() const {
    return PreviousCursorPosition(cursor_, QTextLayout::SkipCharacters);
}

qsizetype LineFieldModel::NextWord() const {
    return NextCursorPosition(cursor_, QTextLayout::SkipWords);
}

qsizetype LineFieldModel::PreviousWord() const {
    return PreviousCursorPosition(cursor_, QTextLayout::SkipWords);
}

} // namespace bitremap
