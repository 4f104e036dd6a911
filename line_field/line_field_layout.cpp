// SPDX-License-Identifier: MIT
// Where the field puts its text and how it paints it: only the stretch of characters on screen is
// laid out, shaped and drawn; the index places it and everything beyond it.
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
// Characters laid out beyond each edge of the field, so that the glyphs cut by an edge are
// drawn whole and a shaped script has its neighbours.
constexpr qsizetype kStretchContext = 8;

// Characters up to here are drawn the same with shaping and without.
bool NeedsShaping(QStringView text) {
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

// Whether a stretch starting or ending at position would cut a character in two.
bool IsInsideCharacter(const QString& text, qsizetype position) {
    return position > 0 && position < text.size() && TakesNoWidth(text.at(position));
}

} // namespace

int LineField::cursorPositionAt(const QPoint& point) const {
    return static_cast<int>(PositionAtX(point.x()));
}

qsizetype LineField::PositionAtX(int x) const {
    const QRect lineRect = LineRect();
    const Stretch& stretch = VisibleStretch(lineRect);
    const qreal origin = lineRect.left() - Scroll(lineRect) + index_->X(stretch.first);
    const qreal local = x - origin;
    const QTextLine line = stretch.layout.lineAt(0);
    if (line.isValid() && local >= 0 && local <= line.naturalTextWidth())
        return stretch.first + line.xToCursor(local, QTextLine::CursorBetweenCharacters);
    return index_->PositionAt(x - lineRect.left() + Scroll(lineRect));
}

qreal LineField::XOnScreen(qsizetype position, const QRect& lineRect) const {
    const Stretch& stretch = VisibleStretch(lineRect);
    const qreal origin = lineRect.left() - Scroll(lineRect) + index_->X(stretch.first);
    if (position >= stretch.first && position <= stretch.last && stretch.layout.lineCount() > 0)
        return origin +
               stretch.layout.lineAt(0).cursorToX(static_cast<int>(position - stretch.first));
    return lineRect.left() - Scroll(lineRect) + index_->X(position);
}

QRect LineField::cursorRect() const {
    const QRect lineRect = LineRect();
    const int x = qRound(XOnScreen(model_->Cursor(), lineRect)) +
                  qRound(QFontMetricsF(font()).horizontalAdvance(preedit_.left(preeditCursor_)));
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    return {x - width, lineRect.top(), 2 * width + 1, lineRect.height()};
}

QRect LineField::characterRect(int position) const {
    if (position < 0 || position >= model_->Text().size())
        return {};
    const QRect lineRect = LineRect();
    const int left = qRound(XOnScreen(position, lineRect));
    const int right = qRound(XOnScreen(position + 1, lineRect));
    const QRect rect(QPoint(left, lineRect.top()), QPoint(right - 1, lineRect.bottom()));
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
    line.setHeight(std::max(line.height(), VisibleStretch(line).height));
    line.moveTop(contents.y() + (contents.height() - line.height() + 1) / 2);
    return line;
}

// How far the line is scrolled left once the next paint has brought the cursor into view, as
// QLineEdit does it: a line that fits starts at the left; otherwise the view moves only as far
// as the cursor needs, and never leaves space after the line's end.
int LineField::Scroll(const QRect& lineRect) const {
    const QFontMetricsF metrics(font());
    const int cursorX = qRound(index_->X(model_->Cursor()) +
                               metrics.horizontalAdvance(preedit_.left(preeditCursor_)));
    const int widthUsed = qRound(index_->Width() + metrics.horizontalAdvance(preedit_)) + 1;
    if (widthUsed <= lineRect.width())
        return 0;
    if (cursorX - hscroll_ >= lineRect.width())
        return cursorX - lineRect.width() + 1;
    if (cursorX - hscroll_ < 0 && hscroll_ < widthUsed)
        return cursorX;
    if (widthUsed - hscroll_ < lineRect.width())
        return widthUsed - lineRect.width() + 1;
    return hscroll_;
}

QFont LineField::ShownFont(bool needsShaping) const {
    QFont shown = font();
    if (!needsShaping)
        shown.setStyleStrategy(
            QFont::StyleStrategy(shown.styleStrategy() | QFont::PreferNoShaping));
    return shown;
}

const LineField::Stretch& LineField::VisibleStretch(const QRect& lineRect) const {
    const QString& text = model_->Text();
    const qsizetype cursor = model_->Cursor();
    qsizetype first =
        std::max<qsizetype>(0, index_->PositionAt(Scroll(lineRect)) - kStretchContext);
    qsizetype last = std::min(text.size(), index_->PositionAt(Scroll(lineRect) + lineRect.width()) +
                                               kStretchContext);
    while (IsInsideCharacter(text, first))
        --first;
    while (IsInsideCharacter(text, last))
        ++last;
    if (stretch_ && stretch_->first == first && stretch_->last == last &&
        stretch_->revision == revision_)
        return *stretch_;
    stretch_ = std::make_unique<Stretch>();
    stretch_->first = first;
    stretch_->last = last;
    stretch_->revision = revision_;
    const QStringView visible = QStringView(text).mid(first, last - first);
    QTextLayout& layout = stretch_->layout;
    layout.setText(ShownText(visible));
    const bool shaped = NeedsShaping(visible) || NeedsShaping(preedit_);
    layout.setFont(ShownFont(shaped));
    if (shaped)
        stretch_->height = fontMetrics().boundingRect(layout.text() + preedit_).height();
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    if (!preedit_.isEmpty() && cursor >= first && cursor <= last) {
        layout.setPreeditArea(static_cast<int>(cursor - first), preedit_);
        layout.setFormats(preeditFormats_.toVector());
    }
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(std::numeric_limits<int>::max() / 256);
    layout.endLayout();
    return *stretch_;
}

void LineField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);

    const QRect lineRect = LineRect();
    hscroll_ = Scroll(lineRect);
    QRect clip = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    painter.setClipRect(clip);
    const Stretch& stretch = VisibleStretch(lineRect);
    const QTextLine line = stretch.layout.lineAt(0);
    const QFontMetrics metrics = fontMetrics();
    const QPointF origin(lineRect.left() - Scroll(lineRect) + index_->X(stretch.first),
                         lineRect.top() -
                             (line.isValid() ? qRound(line.ascent()) - metrics.ascent() : 0));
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
    const qsizetype cursor = model_->Cursor();
    if (cursorShown_ && cursor >= stretch.first && cursor <= stretch.last) {
        const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
        stretch.layout.drawCursor(&painter, origin,
                                  static_cast<int>(cursor - stretch.first) +
                                      (preedit_.isEmpty() ? 0 : preeditCursor_),
                                  width);
    }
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
