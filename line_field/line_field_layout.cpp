// SPDX-License-Identifier: MIT
// Where the field puts its text and how it paints it: only a stretch of characters around the
// cursor, a field's width on either side, is laid out, shaped and drawn as QLineEdit draws its
// whole line, and the view is placed and scrolled by what that stretch measures as drawn; the
// index finds the stretch, and places it where it starts far into a long line.
#include "line_field/internal/base_direction.h"
#include "line_field/internal/line_field_model.h"
#include "line_field/internal/line_index.h"
#include "line_field/internal/shown_characters.h"
#include "line_field/line_field.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLine>

#include <algorithm>
#include <limits>

namespace bitremap {
namespace {

// The space QLineEdit leaves between its contents rectangle and the text.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;
// Characters laid out beyond what must be measured, so that the glyphs cut by an edge are drawn
// whole and a shaped script has its neighbours; the view's anchor is this far left of its edge.
constexpr qsizetype kStretchContext = 8;
// A stretch that would start this close to the line's start starts there, so that it is placed
// exactly as it is drawn; further on, its place comes from the index.
constexpr qsizetype kExactPrefix = 4096;
// How far a stretch's end moves to find a place where cutting the line changes no character's
// order as drawn; a run of the other direction longer than this is drawn in order from the cut.
constexpr qsizetype kBidiReach = 4096;

// Characters up to here are drawn without a fallback font.
bool NeedsFallback(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0300; });
}

QString ShownText(QStringView text) {
    QString shown = text.toString();
    for (QChar& c : shown) {
        if (IsDrawnAsSpace(c))
            c = u' ';
    }
    return shown;
}

// Whether a stretch starting or ending at position would cut a character in two, or pair the
// regional indicators of a run of flags otherwise than they pair from the run's start.
bool IsInsideCharacter(const QString& text, qsizetype position) {
    if (position <= 0 || position >= text.size())
        return false;
    if (TakesNoWidth(text.at(position)))
        return true;
    return IsRegionalIndicatorAt(text, position) && !StartsFlag(text, position);
}

// Where the shaper joins two characters into one glyph, the layout only shares the glyph's width
// out between them: a stretch starts before the pair, so that its glyphs are the whole line's.
qsizetype StartOutsideLigature(const QString& text, qsizetype first, const LineIndex& index) {
    while (IsInsideCharacter(text, first))
        --first;
    // A long run of ligatures, which no font has, is cut after a few.
    for (qsizetype step = 0; step < kStretchContext && index.IsInsideLigature(first); ++step) {
        --first;
        while (IsInsideCharacter(text, first))
            --first;
    }
    return first;
}

bool TakesPartInRightToLeft(QChar c) {
    if (c.unicode() < 0x0590)
        return false;
    switch (c.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return true;
    default:
        return false;
    }
}

bool IsStrongIn(QChar c, bool rightToLeft) {
    const QChar::Direction direction = c.direction();
    return rightToLeft ? direction == QChar::DirR || direction == QChar::DirAL
                       : direction == QChar::DirL;
}

// Whether the characters from from to to (as far as the text goes) need care where the line is
// cut: in a left-to-right line, only those of right-to-left scripts do.
bool NeedsBidiCare(const QString& text, qsizetype from, qsizetype to, bool rightToLeft) {
    if (rightToLeft)
        return true;
    from = std::max<qsizetype>(0, from);
    to = std::min(text.size(), to);
    return std::any_of(text.begin() + from, text.begin() + to, TakesPartInRightToLeft);
}

// A start for a stretch at or before first where the text before it changes nothing of the
// stretch's order as drawn: before a character of the line's own direction.
qsizetype BidiSafeStart(const QString& text, qsizetype first, bool rightToLeft) {
    if (!NeedsBidiCare(text, first - kBidiReach, first + kBidiReach, rightToLeft))
        return first;
    for (qsizetype at = std::min(first, text.size() - 1); at > 0 && at > first - kBidiReach; --at) {
        if (IsStrongIn(text.at(at), rightToLeft))
            return at;
    }
    return std::max<qsizetype>(0, first - kBidiReach);
}

qsizetype BidiSafeEnd(const QString& text, qsizetype last, bool rightToLeft) {
    if (!NeedsBidiCare(text, last - kBidiReach, last + kBidiReach, rightToLeft))
        return last;
    for (qsizetype at = std::max<qsizetype>(last, 1); at < text.size() && at < last + kBidiReach;
         ++at) {
        if (IsStrongIn(text.at(at - 1), rightToLeft))
            return at;
    }
    return std::min(text.size(), last + kBidiReach);
}

} // namespace

int LineField::cursorPositionAt(const QPoint& point) const {
    return static_cast<int>(PositionAtX(point.x()));
}

bool LineField::IsRightToLeft() const {
    return direction_->IsRightToLeft();
}

int LineField::CursorInLayout(const Stretch& stretch) const {
    return static_cast<int>(model_->Cursor() - stretch.first) +
           (preedit_.isEmpty() ? 0 : preeditCursor_);
}

const LineField::Stretch& LineField::StretchAroundCursor(int width) const {
    const qsizetype cursor = model_->Cursor();
    if (stretch_ && stretch_->revision == revision_ && stretch_->cursor == cursor &&
        stretch_->width == width)
        return *stretch_;
    const QString& text = model_->Text();
    auto stretch = std::make_unique<Stretch>();
    stretch->revision = revision_;
    stretch->cursor = cursor;
    stretch->width = width;
    stretch->rightToLeft = IsRightToLeft();
    const qreal cursorX = index_->X(cursor);
    // The index's widths are estimates where a script's letters change with their neighbours or
    // the line mixes scripts: the stretch grows until it holds what it must as laid out.
    for (qreal reach = 2.0 * std::max(width, 1);; reach *= 2) {
        qsizetype first =
            std::max<qsizetype>(0, index_->PositionAt(cursorX - reach) - kStretchContext);
        qsizetype last =
            std::min(text.size(), index_->PositionAt(cursorX + reach) + kStretchContext);
        first = BidiSafeStart(text, first, stretch->rightToLeft);
        last = BidiSafeEnd(text, last, stretch->rightToLeft);
        if (first <= kExactPrefix)
            first = 0;
        if (text.size() - last <= kExactPrefix)
            last = text.size();
        first = StartOutsideLigature(text, first, *index_);
        while (IsInsideCharacter(text, last))
            ++last;
        stretch->first = first;
        stretch->last = last;
        LayOut(*stretch);
        const QTextLine line = stretch->layout.lineAt(0);
        const qreal x = line.cursorToX(CursorInLayout(*stretch));
        const qreal needed = width + width / 4.0;
        const bool leftHeld = stretch->reachesLeft || x >= needed;
        const bool rightHeld = stretch->reachesRight || line.naturalTextWidth() - x >= needed;
        if (leftHeld && rightHeld)
            break;
    }
    stretch_ = std::move(stretch);
    return *stretch_;
}

void LineField::LayOut(Stretch& stretch) const {
    const QString& text = model_->Text();
    const bool startsLine = stretch.first == 0;
    const bool endsLine = stretch.last == text.size();
    stretch.reachesLeft = stretch.rightToLeft ? endsLine : startsLine;
    stretch.reachesRight = stretch.rightToLeft ? startsLine : endsLine;
    stretch.origin = stretch.reachesLeft   ? 0
                     : stretch.rightToLeft ? index_->Width() - index_->X(stretch.last)
                                           : index_->X(stretch.first);
    const QStringView shown = QStringView(text).mid(stretch.first, stretch.last - stretch.first);
    QTextLayout& layout = stretch.layout;
    layout.clearLayout();
    layout.setText(ShownText(shown));
    layout.setFont(font());
    stretch.height = NeedsFallback(shown) || NeedsFallback(preedit_)
                         ? fontMetrics().boundingRect(layout.text() + preedit_).height()
                         : 0;
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setTextDirection(stretch.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    // Where the cursor is drawn between runs of the two directions follows the move style.
    layout.setCursorMoveStyle(cursorMoveStyle_);
    const qsizetype cursor = model_->Cursor();
    if (!preedit_.isEmpty() && cursor >= stretch.first && cursor <= stretch.last) {
        layout.setPreeditArea(static_cast<int>(cursor - stretch.first), preedit_);
        layout.setFormats(preeditFormats_.toVector());
    } else {
        layout.setPreeditArea(-1, QString());
        layout.setFormats(ShapingCuts(stretch));
    }
    layout.setCacheEnabled(true);
    // One line of unlimited width, as QLineEdit lays out its line: x runs from 0 at the left of
    // what is drawn.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

// Ranges that start where the whole line's layout cuts its shaping, so that the stretch is shaped
// in the same pieces and its glyphs sit where the whole line's do.
QList<QTextLayout::FormatRange> LineField::ShapingCuts(const Stretch& stretch) const {
    QList<QTextLayout::FormatRange> pieces;
    for (const qsizetype cut : index_->ShapingCuts(stretch.first, stretch.last)) {
        QTextLayout::FormatRange piece;
        piece.start = static_cast<int>(cut - stretch.first);
        piece.length = static_cast<int>(stretch.last - cut);
        pieces.append(piece);
    }
    return pieces;
}

qsizetype LineField::PositionAtX(int x) const {
    const QRect lineRect = LineRect();
    const Stretch& stretch = StretchAroundCursor(lineRect.width());
    const qreal local = x - Origin(lineRect);
    const QTextLine line = stretch.layout.lineAt(0);
    return stretch.first + line.xToCursor(local, QTextLine::CursorBetweenCharacters);
}

// Beyond the stretch, which holds all that is on screen, the index tells where a character is.
qreal LineField::XOnScreen(qsizetype position, const QRect& lineRect) const {
    const Stretch& stretch = StretchAroundCursor(lineRect.width());
    const qreal origin = Origin(lineRect);
    const QTextLine line = stretch.layout.lineAt(0);
    const qsizetype inside = std::clamp(position, stretch.first, stretch.last);
    const qreal beyond = index_->X(position) - index_->X(inside);
    return origin + line.cursorToX(static_cast<int>(inside - stretch.first)) +
           (stretch.rightToLeft ? -beyond : beyond);
}

QRect LineField::cursorRect() const {
    const QRect lineRect = LineRect();
    const Stretch& stretch = StretchAroundCursor(lineRect.width());
    const int x =
        qRound(Origin(lineRect) + stretch.layout.lineAt(0).cursorToX(CursorInLayout(stretch)));
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    return {x - width, lineRect.top(), 2 * width + 1, lineRect.height()};
}

QRect LineField::characterRect(int position) const {
    if (position < 0 || position >= model_->Text().size())
        return {};
    const QRect lineRect = LineRect();
    const int left = qRound(XOnScreen(position, lineRect));
    const int right = qRound(XOnScreen(position + 1, lineRect));
    const QRect rect(QPoint(std::min(left, right), lineRect.top()),
                     QPoint(std::max(left, right) - 1, lineRect.bottom()));
    return rect.intersects(lineRect) ? rect : QRect();
}

void LineField::initStyleOption(QStyleOptionFrame* option) const {
    option->initFrom(this);
    option->rect = contentsRect();
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    option->features = QStyleOptionFrame::None;
}

QRect LineField::LineRect() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    QRect line(contents.x() + kHorizontalMargin, 0, contents.width() - 2 * kHorizontalMargin,
               fontMetrics().height());
    line.setHeight(std::max(line.height(), StretchAroundCursor(line.width()).height));
    line.moveTop(contents.y() + (contents.height() - line.height() + 1) / 2);
    return line;
}

qreal LineField::Origin(const QRect& lineRect) const {
    return lineRect.left() - Scroll(lineRect) + StretchAroundCursor(lineRect.width()).origin;
}

// Where the last paint left the view, as QLineEdit's scroll from the line's left end; far off
// to the one side or the other where its anchor is beyond the stretch, which then leaves the
// cursor out of view.
int LineField::ScrollBefore(const Stretch& stretch, int cursorX) const {
    const QTextLine line = stretch.layout.lineAt(0);
    const int far = 4 * stretch.width;
    if (view_.position < 0)
        return stretch.reachesLeft ? qRound(-view_.x) : cursorX - far;
    if (view_.position >= stretch.first && view_.position <= stretch.last)
        return qRound(stretch.origin +
                      line.cursorToX(static_cast<int>(view_.position - stretch.first)) - view_.x);
    const bool anchorLeftOfCursor =
        stretch.rightToLeft ? view_.position > model_->Cursor() : view_.position < model_->Cursor();
    return anchorLeftOfCursor ? cursorX - far : cursorX + far;
}

// As QLineEdit scrolls: a line that fits is aligned to its direction's side; otherwise the view
// moves only as far as the cursor needs, and never leaves space after the line's end.
int LineField::Scroll(const QRect& lineRect) const {
    const Stretch& stretch = StretchAroundCursor(lineRect.width());
    const QTextLine line = stretch.layout.lineAt(0);
    const int width = lineRect.width();
    const int cursorX = qRound(stretch.origin + line.cursorToX(CursorInLayout(stretch)));
    // The line's width, where the stretch holds its right end; else it ends beyond the view.
    const int widthUsed = stretch.reachesRight
                              ? qRound(stretch.origin + line.naturalTextWidth()) + 1
                              : std::numeric_limits<int>::max() / 2;
    if (stretch.reachesLeft && stretch.reachesRight && widthUsed <= width)
        return stretch.rightToLeft ? widthUsed - width + 1 : 0;
    const int before = ScrollBefore(stretch, cursorX);
    if (cursorX - before >= width)
        return cursorX - width + 1;
    if (cursorX - before < 0 && before < widthUsed)
        return cursorX;
    if (widthUsed - before < width)
        return widthUsed - width + 1;
    return std::max(0, before);
}

// The anchor is the character a little left of the view's left edge: an edit at the cursor
// moves only what is drawn right of it in a left-to-right line, and only what is drawn left of
// it in a right-to-left one, where the characters after the edit keep their place.
void LineField::KeepView(const Stretch& stretch, int scroll) {
    const QTextLine line = stretch.layout.lineAt(0);
    const QString& text = model_->Text();
    const qreal left = scroll - stretch.origin;
    qsizetype anchor = stretch.first + line.xToCursor(left, QTextLine::CursorOnCharacter);
    anchor = stretch.rightToLeft ? std::min(stretch.last, anchor + kStretchContext)
                                 : std::max(stretch.first, anchor - kStretchContext);
    while (IsInsideCharacter(text, anchor) && anchor > stretch.first)
        --anchor;
    view_ = {anchor, line.cursorToX(static_cast<int>(anchor - stretch.first)) - left};
}

// An edit at or after the anchor (before it in a right-to-left line) leaves the view where it
// was; one on the other side moves the anchor by the edit's width, as far as the index tells.
void LineField::MoveViewWith(qsizetype position, const QString& removed, const QString& inserted) {
    if (view_.position < 0)
        return;
    const auto width = [this](const QString& text) { return index_->WidthOf(text); };
    const qsizetype removedEnd = position + removed.size();
    const bool rightToLeft = IsRightToLeft();
    if (view_.position >= removedEnd && (rightToLeft || view_.position > position)) {
        view_.position += inserted.size() - removed.size();
        if (!rightToLeft)
            view_.x += width(inserted) - width(removed);
    } else if (view_.position > position) {
        view_.position = position;
    } else if (rightToLeft) {
        view_.x -= width(inserted) - width(removed);
    }
}

void LineField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);

    const QRect lineRect = LineRect();
    const Stretch& stretch = StretchAroundCursor(lineRect.width());
    const int scroll = Scroll(lineRect);
    QRect clip = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    painter.setClipRect(clip);
    const QTextLine line = stretch.layout.lineAt(0);
    const QFontMetrics metrics = fontMetrics();
    const QPointF origin(lineRect.left() - scroll + stretch.origin,
                         lineRect.top() - (qRound(line.ascent()) - metrics.ascent()));
    const QPalette colours = palette();
    painter.setPen(colours.text().color());
    QList<QTextLayout::FormatRange> selections;
    const qsizetype selectedFrom = std::max(model_->SelectionStart(), stretch.first);
    const qsizetype selectedTo = std::min(model_->SelectionEnd(), stretch.last);
    if (selectedFrom < selectedTo) {
        QTextLayout::FormatRange selection;
        selection.start = static_cast<int>(selectedFrom - stretch.first);
        selection.length = static_cast<int>(selectedTo - selectedFrom);
        selection.format.setBackground(colours.brush(QPalette::Highlight));
        selection.format.setForeground(colours.brush(QPalette::HighlightedText));
        selections.append(selection);
    }
    stretch.layout.draw(&painter, origin, selections, clip);
    if (cursorShown_) {
        const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
        stretch.layout.drawCursor(&painter, origin, CursorInLayout(stretch), width);
    }
    KeepView(stretch, scroll);
}

QSize LineField::sizeHint() const {
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    const int height = std::max(metrics.height(), 14) + 2 * kVerticalMargin;
    const int width = metrics.horizontalAdvance(u'x') * 17 + 2 * kHorizontalMargin;
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QSize LineField::minimumSizeHint() const {
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    const int height = metrics.height() + std::max(2 * kVerticalMargin, metrics.leading());
    const int width = metrics.maxWidth();
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

} // namespace bitremap
