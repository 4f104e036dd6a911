// SPDX-License-Identifier: MIT
#include "line_field/internal/line_field_accessible.h"

#include "line_field/internal/text_segments.h"
#include "line_field/line_field.h"

#include <QAccessibleWidget>

namespace bitremap {
namespace {

// Gives assistive technology access to a LineField through Qt's text and editable-text interfaces.
// Once the install function has registered the factory, Qt asks it for an accessible object, and
// interface_cast hands out the two text interfaces from that object. Offsets are translated into
// the field's own calls and nothing is cached, so answers reflect the field as it is at that
// moment. Edits all end in the field's replaceText, and the three boundary queries share one
// helper that takes the segment finder as an argument.
class LineFieldAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
public:
    explicit LineFieldAccessible(LineField* field)
        : QAccessibleWidget(field, QAccessible::EditableText) {}

    // The caller turns the void pointer straight back into the interface it asked for. Each base
    // sits at its own address inside the object, so each needs its own static_cast; a plain this
    // would point at the wrong base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return Field()->text();
        return QAccessibleWidget::text(kind);
    }

    void setText(QAccessible::Text kind, const QString& text) override {
        if (kind == QAccessible::Value)
            Field()->setText(text);
        else
            QAccessibleWidget::setText(kind, text);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.selectableText = true;
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // Only index 0 can name a selection. Any other index, or a field with nothing selected,
        // leaves both offsets at the 0 set above.
        if (selectionIndex == 0 && Field()->hasSelectedText()) {
            *startOffset = Field()->selectionStart();
            *endOffset = Field()->selectionEnd();
        }
    }
    int selectionCount() const override { return Field()->hasSelectedText() ? 1 : 0; }
    // The field holds a single selection, so adding one replaces the one there is.
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            Field()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        // The interface gives an end offset, the field wants a length: 3 to 7 becomes start 3,
        // length 4.
        if (selectionIndex == 0)
            Field()->setSelection(startOffset, endOffset - startOffset);
    }

    int cursorPosition() const override { return Field()->cursorPosition(); }
    void setCursorPosition(int position) override { Field()->setCursorPosition(position); }

    QString text(int startOffset, int endOffset) const override {
        // The end offset is exclusive: 2 to 5 gives the three characters at 2, 3 and 4.
        return Field()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Field()->text().size()); }

    QRect characterRect(int offset) const override {
        const QRect rect = Field()->characterRect(offset);
        // The field answers in its own coordinates, accessibility clients expect screen
        // coordinates. An empty rectangle means the character is out of range or out of view, and
        // is passed on unmoved.
        return rect.isEmpty() ? rect : rect.translated(Field()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint& point) const override {
        return Field()->cursorPositionAt(Field()->mapFromGlobal(point));
    }
    // The view follows the cursor, so scrolling is done by moving it. The cursor ends at
    // startIndex, which therefore is the end in view when the substring is wider than the field.
    void scrollToSubstring(int startIndex, int endIndex) override {
        Field()->setCursorPosition(endIndex);
        Field()->setCursorPosition(startIndex);
    }
    // Plain text: one run without attributes.
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // Each edit an undo step of its own, and a line break into an entry a space, as a paste is;
    // the screen reader's cut, paste and setting of the whole text come here too.
    void deleteText(int startOffset, int endOffset) override {
        Field()->replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override {
        Field()->replaceText(offset, offset, text);
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        Field()->replaceText(startOffset, endOffset, text);
    }

    // Answered here rather than by Qt's own, which never returns for a word at the end of the
    // text, and which looks at the whole text for every answer.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        return Piece(offset, type, SegmentAt, startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        return Piece(offset, type, SegmentBefore, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        return Piece(offset, type, SegmentAfter, startOffset, endOffset);
    }

private:
    // The constructor accepts nothing but a LineField, which is what makes this unchecked cast
    // valid.
    LineField* Field() const { return static_cast<LineField*>(widget()); }

    // As for QLineEdit, -1 stands for the end of the text and -2 for the cursor.
    int Offset(int offset) const {
        if (offset == -1)
            return characterCount();
        return offset == -2 ? cursorPosition() : offset;
    }

    using Finder = TextSegment (*)(QStringView, int, QAccessible::TextBoundaryType);
    // A finder reports that there is no such segment by a negative start. The text returned is
    // then null, and the offsets still receive the finder's values, so a caller can tell this from
    // an empty segment.
    QString Piece(int offset, QAccessible::TextBoundaryType type, Finder find, int* startOffset,
                  int* endOffset) const {
        const QString& text = Field()->text();
        const TextSegment segment = find(text, Offset(offset), type);
        *startOffset = segment.start;
        *endOffset = segment.end;
        return segment.start < 0 ? QString() : text.mid(segment.start, segment.end - segment.start);
    }
};

// Qt calls a factory with the object's class name and then with those of its base classes.
// Comparing the name as well as the type means a subclass is answered for only when Qt reaches
// LineField, which leaves a factory for the subclass its turn first. Qt takes ownership of the
// object returned.
QAccessibleInterface* CreateLineFieldAccessible(const QString& className, QObject* object) {
    auto* field = qobject_cast<LineField*>(object);
    if (field == nullptr || className != QLatin1StringView(LineField::staticMetaObject.className()))
        return nullptr;
    return new LineFieldAccessible(field);
}

} // namespace

void InstallLineFieldAccessibility() {
    // The initialiser of a static local runs once, so later calls do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(&CreateLineFieldAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace bitremap
