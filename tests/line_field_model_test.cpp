// SPDX-License-Identifier: MIT
// The line field's model and key bindings without a widget: scripts of edits from a starting
// text, each with the text, cursor, selection and undo and redo it leaves; the action each key
// asks for; and the line's direction kept through edits.

#include "line_field/internal/base_direction.h"
#include "line_field/internal/kept_text.h"
#include "line_field/internal/key_bindings.h"
#include "line_field/internal/line_field_model.h"
#include "line_field/internal/utf8_pieces.h"
#include "line_field/text_with_room.h"

#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

namespace bitremap {
namespace {

// What a model reports, one entry a change.
class Recorder : public LineFieldModel::Observer {
public:
    void TextEdited(const LineFieldModel::Edit& edit) override {
        // The position goes in first, then both texts in one call of arg. A single call with two
        // texts fills %2 and %3 together, so a removed text that itself holds something like "%3"
        // is not filled in again by the inserted one.
        events += QStringLiteral("text %1 -'%2' +'%3'")
                      .arg(edit.position)
                      .arg(edit.removed, edit.inserted);
    }
    // Neither this event nor the cursor's carries a position, so the log shows that something was
    // reported and in what order. The resulting places are checked by the scripts test through
    // State.
    void SelectionChanged() override { events += QStringLiteral("selection"); }
    void CursorMoved() override { events += QStringLiteral("cursor"); }

    QStringList events;
};

// One operation of a script; text and the numbers are its arguments where it has any.
struct Op {
    // The names follow the model's calls rather than keys. Several of them, such as left and
    // selectLeft, end in the same MoveCursor call and differ in the place asked for or in whether
    // the selection is extended.
    enum Kind {
        type,
        backspace,
        del,
        deleteSelection,
        deleteStartOfWord,
        deleteEndOfWord,
        left,
        right,
        home,
        end,
        selectLeft,
        selectAll,
        select,
        setCursor,
        selectWordAt,
        clear,
        insertIncoming,
        replaceIncoming,
        oneLine,
        undo,
        redo,
    } kind;
    // The defaults let a row write {O::undo} with nothing after it. A kind that takes only a
    // number has to skip the text with {}, as in {O::setCursor, {}, 5}.
    QString text = {};
    // What the two numbers mean depends on the kind: a start and a signed length for select, the
    // two ends of a range for replaceIncoming, a lone position for setCursor and selectWordAt, and
    // a switch in first for oneLine.
    qsizetype first = 0, second = 0;
};
using Script = QList<Op>;

// The scripts in this file go through here, so a new kind needs its case or the operation silently
// does nothing. Places such as PreviousCharacter() are worked out when the operation runs, from
// the cursor that the operations before it left, not when the script is written.
void Run(LineFieldModel& model, const Op& op) {
    switch (op.kind) {
    case Op::type:
        return model.Type(op.text);
    case Op::backspace:
        return model.Backspace();
    case Op::del:
        return model.Delete();
    case Op::deleteSelection:
        return model.DeleteSelection();
    case Op::deleteStartOfWord:
        return model.DeleteStartOfWord();
    case Op::deleteEndOfWord:
        return model.DeleteEndOfWord();
    case Op::left:
        // False drops any selection and true, as in selectLeft below, keeps its other end in place
        // and extends it to the new cursor.
        return model.MoveCursor(model.PreviousCharacter(), false);
    case Op::right:
        return model.MoveCursor(model.NextCharacter(), false);
    case Op::home:
        return model.MoveCursor(0, false);
    case Op::end:
        return model.MoveCursor(model.Text().size(), false);
    case Op::selectLeft:
        return model.MoveCursor(model.PreviousCharacter(), true);
    case Op::selectAll:
        return model.SelectAll();
    case Op::select:
        return model.SetSelection(op.first, op.second);
    case Op::setCursor:
        return model.SetCursorPosition(op.first);
    case Op::selectWordAt:
        return model.SelectWordAt(op.first);
    case Op::clear:
        return model.Clear();
    case Op::insertIncoming:
        return model.InsertIncoming(op.text);
    case Op::replaceIncoming:
        return model.ReplaceIncoming(op.first, op.second, op.text);
    case Op::oneLine:
        return model.SetInsertsAsOneLine(op.first != 0);
    case Op::undo:
        return model.Undo();
    case Op::redo:
        return model.Redo();
    }
}

Op Type(const QString& text) {
    return {Op::type, text};
}

// The length may be negative, which puts the cursor at the lower end: Select(7, -3) selects 4 to 7
// with the cursor at 4, while Select(6, 4) selects 6 to 10 with the cursor at 10.
Op Select(qsizetype start, qsizetype length) {
    return {Op::select, {}, start, length};
}

// Parentheses matter here: they choose the list constructor that takes a count and a value to
// repeat.
Script Repeated(const Op& op, int times) {
    return Script(times, op);
}

// What a model shows after a script.
struct State {
    QString text;
    // With nothing selected, the rows expect both ends of the selection to equal the cursor. The
    // cursor need not be at an end of a selection, though: undoing a clear can leave it at 5
    // inside a selection of 0 to 14.
    qsizetype cursor, selectionStart, selectionEnd;
    bool undo, redo;

    // The defaulted comparison takes in the fields one by one, so a field added to State is
    // compared without a change here. It would still have to be added to toString to show up in a
    // failure.
    friend bool operator==(const State&, const State&) = default;
};

// QCOMPARE finds this by the type of its argument, so it has to stay in the same namespace as
// State. Without it a failing row would not print the two states. The caller owns the returned
// buffer, and QCOMPARE frees it.
char* toString(const State& state) {
    return QTest::toString(QStringLiteral("'%1' cursor %2 selection %3-%4 undo %5 redo %6")
                               .arg(state.text)
                               .arg(state.cursor)
                               .arg(state.selectionStart)
                               .arg(state.selectionEnd)
                               .arg(state.undo)
                               .arg(state.redo));
}

// 14 characters long, with words at 0 to 5, 6 to 10 and 11 to 14 where the comma belongs to the
// first. Many expected positions below count on this exact text, so a change to it means going
// through the rows again.
const QString kLine = QStringLiteral("0x01, 0x54 0x3");
// 16 characters: alpha starts at 0, beta at 6 and gamma at 11, with the blanks at 5 and 10.
const QString kWords = QStringLiteral("alpha beta gamma");
// One flag is two regional indicators of two UTF-16 units each, so 40 flags take 160 units and
// their borders lie at multiples of 4. This must stay above kSplitFlags, since constants in one
// file are initialised in the order they are written.
const QString kFlags = QStringLiteral("\U0001F1E9\U0001F1EA").repeated(40);
// The flags with the second half of the first gone, which leaves the first half to pair with the
// first half of the next flag.
const QString kSplitFlags = kFlags.left(2) + kFlags.mid(4);

} // namespace

// Qt Test runs the private slots in order. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once for each row. The names
// therefore have to be changed in pairs, and the columns fetched by QFETCH have to match in name
// and type.
class LineFieldModelTest : public QObject {
    Q_OBJECT

private slots:
    void scripts_data();
    void scripts();
    void changesAreReportedAsTheyHappen_data();
    void changesAreReportedAsTheyHappen();
    void keys_data();
    void keys();
    void directionFollowsEdits_data();
    void directionFollowsEdits();
    void directionFollowsAnyRunOfEdits();
    void keptSelectionStaysAsItWas_data();
    void keptSelectionStaysAsItWas();
    void keptSelectionsSurviveAnyRunOfEdits();
    void undoAndRedoGiveBackEveryText_data();
    void undoAndRedoGiveBackEveryText();
    void undoAndRedoOfAnyRunOfEdits();
    void incomingTextWithRoomIsTakenAsItIs();
    void utf8PiecesDecodeAsTheWhole_data();
    void utf8PiecesDecodeAsTheWhole();
    void utf8PiecesOfAnyBytesDecodeAsTheWhole();
};

// A row holds a starting text, the operations and the one State left at the end. What happens in
// between is not compared, so rows about undo choose scripts whose final state tells the possible
// groupings of steps apart.
void LineFieldModelTest::scripts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Script>("script");
    QTest::addColumn<State>("expected");

    using O = Op;
    const auto row = [](const char* name, const QString& text, const Script& script,
                        const State& expected) {
        QTest::newRow(name) << text << script << expected;
    };
    // Every text starts with the cursor at its end and no undo history.
    row("a new text", kLine, {}, {kLine, 14, 14, 14, false, false});
    // Both runs of typing go with a single undo: the text returns to its 5 characters and no undo
    // is left. Were they two steps, the row would end with "0x1, 0x2" and undo still available.
    row("typing is one step", "0x1, ", {Type("0x2"), Type(", 0x3"), {O::undo}},
        {"0x1, ", 5, 5, 5, false, true});
    row("a cursor move starts a new step", "0x1, ",
        {Type("0x2"), {O::home}, Type("0x0, "), {O::undo}}, {"0x1, 0x2", 0, 0, 0, true, true});
    row("Backspaces are one step apart from typing", "0x1, ",
        {Type("0x23"), {O::backspace}, {O::backspace}, {O::undo}},
        {"0x1, 0x23", 9, 9, 9, true, true});
    row("typing over a selection", kLine, {Select(6, 4), Type("Z")},
        {"0x01, Z 0x3", 7, 7, 7, true, false});
    // Removing the selection, Z and Y make up one step. The single undo takes away both letters,
    // puts 0x54 back and selects it again from 6 to 10, with nothing more to undo.
    row("undo of typing over a selection selects it again", kLine,
        {Select(6, 4), Type("Z"), Type("Y"), {O::undo}}, {kLine, 10, 6, 10, false, true});
    row("a removed selection takes the typing after it", kLine,
        {{O::selectAll}, {O::backspace}, Type("ab"), {O::undo}}, {kLine, 14, 0, 14, false, true});
    row("a removed selection takes the Backspaces after it", kWords,
        {Select(6, 5), {O::del}, {O::backspace}, {O::backspace}, {O::undo}},
        {kWords, 11, 6, 11, false, true});
    row("a removed selection takes the Deletes after it", kWords,
        {Select(6, 5), {O::backspace}, {O::del}, {O::undo}}, {kWords, 11, 6, 11, false, true});
    // Removing "beta " and then the g after it is one step, but the x starts another, since the
    // removed selection has already been joined by a run of Deletes. One undo takes only the x
    // away and leaves "alpha amma" with an undo to go.
    row("a removed selection takes only the first run after it", kWords,
        {Select(6, 5), {O::backspace}, {O::del}, Type("x"), {O::undo}},
        {"alpha amma", 6, 6, 6, true, true});
    // Select All on the empty line in the middle selects nothing, so it must not count as a cursor
    // move that ends the step. If it did, the undo would stop at the empty line instead of
    // bringing back the 14 characters.
    row("typing after a removed selection and Select All of nothing", kLine,
        {{O::selectAll}, {O::deleteSelection}, {O::selectAll}, Type("ab"), {O::undo}},
        {kLine, 14, 0, 14, false, true});
    row("typing after a removed selection, undone twice", kLine,
        {{O::selectAll}, {O::backspace}, Type("ab"), {O::undo}, {O::undo}},
        {kLine, 14, 0, 14, false, true});
    // An edit that removes nothing must leave no step behind, or the user would press undo and see
    // no change. The row checks this by undo being unavailable.
    row("Backspace at the start", kLine, {{O::setCursor, {}, 0}, {O::backspace}},
        {kLine, 0, 0, 0, false, false});
    // The emoji takes two UTF-16 units, 1 and 2, and the cursor at 3 is behind both. Removing only
    // one would leave half a surrogate pair in the text.
    row("Backspace after a surrogate pair", QStringLiteral("a\U0001F600b"),
        {{O::setCursor, {}, 3}, {O::backspace}}, {"ab", 1, 1, 1, true, false});
    // Delete takes the e together with the combining accent after it, two units at once. Backspace
    // is finer: in the flag rows below it removes one regional indicator and leaves the other half
    // of the flag.
    row("Delete before an accented letter", QStringLiteral("ae\u0301b"),
        {{O::setCursor, {}, 1}, {O::del}}, {"ab", 1, 1, 1, true, false});
    row("Delete at the end", kLine, {{O::del}}, {kLine, 14, 14, 14, false, false});
    row("Ctrl+Backspace inside a word", kLine, {{O::setCursor, {}, 9}, {O::deleteStartOfWord}},
        {"0x01, 4 0x3", 6, 6, 6, true, false});
    // The end of a word reaches up to the start of the next one, so from 7 the removal runs to 11
    // and takes "x54 " with its blank. In the other direction, from 9, the row before takes "0x5"
    // back to 6.
    row("Ctrl+Delete inside a word", kLine, {{O::setCursor, {}, 7}, {O::deleteEndOfWord}},
        {"0x01, 00x3", 7, 7, 7, true, false});
    // The selected text is not simply removed. The result is that of moving the cursor from 9 to
    // the word's start at 6 while the other end of the selection stays at 7, and then removing
    // what lies between: only the 0 at 6 goes.
    row("Ctrl+Backspace on a selection inside a word", kLine,
        {Select(7, 2), {O::deleteStartOfWord}}, {"0x01, x54 0x3", 6, 6, 6, true, false});
    // The cursor's way from 16 back to 11 ends exactly at the other end of the selection, which
    // leaves nothing between them. The text stays, no step is recorded, and the selection is gone.
    row("Ctrl+Backspace on a selection up to a word's start", kWords,
        {Select(11, 5), {O::deleteStartOfWord}}, {kWords, 11, 11, 11, false, false});
    // The mirrored case has a different outcome. The cursor goes from 0 to 6, where the
    // selection's other end is, and with nothing left between them one character is deleted as by
    // Delete, the b of beta.
    row("Ctrl+Delete on a selection up to a word's end", kWords,
        {Select(6, -6), {O::deleteEndOfWord}}, {"alpha eta gamma", 6, 6, 6, true, false});
    // Redo brings the cursor and selection to where the next step found them.
    row("redo of deleted words selects them again", kWords,
        {{O::deleteStartOfWord}, {O::deleteStartOfWord}, {O::undo}, {O::undo}, {O::redo}},
        {"alpha beta ", 6, 6, 11, true, true});
    row("redo of the last step puts the cursor after it", kWords,
        {{O::deleteStartOfWord}, {O::undo}, {O::redo}}, {"alpha beta ", 11, 11, 11, true, false});
    // Two Backspaces shorten the text to 14 characters and form one step; the one after Left takes
    // the character at 12 and forms another. The third undo finds nothing to do. Redoing the first
    // step leaves the cursor at 12, the place of the character that the next step removes.
    row("redo after Backspaces puts the cursor back", kWords,
        {{O::backspace},
         {O::backspace},
         {O::left},
         {O::backspace},
         {O::undo},
         {O::undo},
         {O::undo},
         {O::redo}},
        {"alpha beta gam", 12, 12, 12, true, true});
    row("redo of Deletes before a Delete", kWords,
        {{O::home}, {O::del}, {O::del}, {O::right}, {O::del}, {O::undo}, {O::undo}, {O::redo}},
        {"pha beta gamma", 1, 1, 1, true, true});
    // The next step found the 15th character selected backwards, so the redo of the Backspace ends
    // with 14 to 15 selected and the cursor at 14, ready for the typing that another redo would
    // bring back.
    row("redo of a Backspace before typing over a selection", kWords,
        {{O::backspace}, {O::selectLeft}, Type("Q"), {O::undo}, {O::undo}, {O::redo}},
        {"alpha beta gamm", 14, 14, 15, true, true});
    row("typing after an undo drops the redo", kLine,
        {Type("1"), {O::left}, Type("2"), {O::undo}, Type("3")},
        {"0x01, 0x54 0x331", 15, 15, 15, true, false});
    // The undo takes back only the Backspace, which leaves the typed a as the newest step. The b
    // joins it, so one more undo removes both and nothing is left to undo.
    row("typing after an undo joins the typing before it", kLine,
        {Type("a"), {O::backspace}, {O::undo}, Type("b"), {O::undo}},
        {kLine, 14, 14, 14, false, true});
    // Here the undo leaves the cursor at 0, where Home had put it, away from the a at the end. The
    // 2 must become its own step, so undoing it keeps the a and leaves one undo.
    row("typing after an undo does not join across a cursor move", kLine,
        {Type("a"), {O::home}, Type("1"), {O::undo}, Type("2"), {O::undo}},
        {"0x01, 0x54 0x3a", 0, 0, 0, true, true});
    row("typing over a selection that an undo brought back", kLine,
        {Select(6, 4), {O::del}, Type("ab"), {O::undo}, Type("Z"), {O::undo}},
        {kLine, 10, 6, 10, false, true});
    row("undo with nothing to undo", kLine, {{O::undo}}, {kLine, 14, 14, 14, false, false});
    // Flags pair their regional indicators from the start of a run.
    row("Right and Backspace over flags", kFlags, {{O::home}, {O::right}, {O::backspace}},
        {kSplitFlags, 2, 2, 2, true, false});
    // Losing one indicator leaves 79 of them in 158 units. Paired from the start they make 39
    // flags and a single one at 156, so the first Left moves by 2 units. Pairing backwards from
    // the end would give 154.
    row("Left over flags after a Backspace split one", kFlags,
        {{O::home}, {O::right}, {O::backspace}, {O::end}, {O::left}},
        {kSplitFlags, 156, 156, 156, true, false});
    // After the single indicator at 156 the flags are whole again, 4 units each: 156, 152, 148.
    // The row below gets to 148 too, from 160 in three steps of 4.
    row("Left three times over flags after a Backspace split one", kFlags,
        {{O::home}, {O::right}, {O::backspace}, {O::end}, {O::left}, {O::left}, {O::left}},
        {kSplitFlags, 148, 148, 148, true, false});
    row("Left three times over flags from the end", kFlags, Repeated({O::left}, 3),
        {kFlags, 148, 148, 148, false, false});
    // Undoing the clear selects the whole text that came back, 0 to 14, but returns the cursor to
    // 5, where it stood before the clear.
    row("clear keeps the history", kLine, {Select(2, 3), {O::clear}, {O::undo}},
        {kLine, 5, 0, 14, false, true});
    row("clear, undo and redo", kLine, {Select(2, 3), {O::clear}, {O::undo}, {O::redo}},
        {"", 0, 0, 0, true, false});
    row("a cursor position below 0 is 0", kLine, {Select(2, 3), {O::setCursor, {}, -1}},
        {kLine, 0, 0, 0, false, false});
    // The two sides differ on purpose in this table: a position below 0 is taken as 0, while 15 in
    // a text of 14 is ignored and leaves the cursor at 5.
    row("a cursor position past the end changes nothing", kLine,
        {{O::setCursor, {}, 5}, {O::setCursor, {}, 15}}, {kLine, 5, 5, 5, false, false});
    row("a cursor position at the end", kLine, {{O::setCursor, {}, 5}, {O::setCursor, {}, 14}},
        {kLine, 14, 14, 14, false, false});
    row("a selection backwards", kLine, {Select(7, -3)}, {kLine, 4, 4, 7, false, false});
    row("a selection beyond the end stops there", kLine, {Select(10, 99)},
        {kLine, 14, 10, 14, false, false});
    // The start decides: past the end, the call is ignored even though a length of -2 would reach
    // back to 13. A start within the text with too great a length is cut off at the end instead,
    // as in the row above.
    row("a selection from past the end changes nothing", kLine, {Select(15, -2)},
        {kLine, 14, 14, 14, false, false});
    row("a removed selection comes back selected", kLine,
        {Select(0, 6), {O::deleteSelection}, {O::undo}}, {kLine, 6, 0, 6, false, true});
    // Position 8 lies in the word from 6 to 10, and the three blanks after it are not selected.
    // This is unlike deleting to the end of a word, which takes the blank with it.
    row("a word selected", QStringLiteral("0x01, 0x54   0x3"), {{O::selectWordAt, {}, 8}},
        {"0x01, 0x54   0x3", 10, 6, 10, false, false});
    row("the last word selected", QStringLiteral("0x01, 0x54   0x3"), {{O::selectWordAt, {}, 16}},
        {"0x01, 0x54   0x3", 16, 13, 16, false, false});
    // Text from elsewhere.
    row("text inserted as one step", kLine,
        {{O::setCursor, {}, 6},
         Type("x"),
         {O::insertIncoming, "0xAB, "},
         Type("y"),
         {O::undo},
         {O::undo}},
        {"0x01, x0x54 0x3", 7, 7, 7, true, true});
    row("line breaks stay where one line is off", "{}",
        {{O::setCursor, {}, 1}, {O::insertIncoming, "1\r\n2"}}, {"{1\r\n2}", 5, 5, 5, true, false});
    // A carriage return with its line feed makes one space, while a line feed followed by a
    // carriage return makes two. The zero character goes and the tab stays. Nine characters are
    // left of the inserted text, so the cursor ends at 1 + 9 = 10.
    row("line breaks become spaces, zeros go, as one line", "{}",
        {{O::oneLine, {}, 1},
         {O::setCursor, {}, 1},
         {O::insertIncoming, QStringLiteral("1\r\n2\n\r3") + QChar(0) + "\t4\r"}},
        {"{1 2  3\t4 }", 10, 10, 10, true, false});
    row("nothing inserted, nothing done", kLine, {{O::insertIncoming, ""}},
        {kLine, 14, 14, 14, false, false});
    row("nothing inserted over a selection removes it", kLine,
        {Select(0, 6), {O::insertIncoming, ""}}, {"0x54 0x3", 0, 0, 0, true, false});
    // The inserted text is not empty when it arrives, only after its zero character has been
    // dropped. The outcome still has to be that of inserting nothing: the selection is removed as
    // one step.
    row("nothing left of a one-line insertion over a selection", kLine,
        {{O::oneLine, {}, 1}, Select(0, 6), {O::insertIncoming, QString(QChar(0))}},
        {"0x54 0x3", 0, 0, 0, true, false});
    // The ends 99 and 11 are put in order and cut to the text, which gives 11 to 14. "0x3" is
    // replaced by four characters, and the cursor ends behind them at 15.
    row("a replacement with its ends reversed and past the end", kLine,
        {{O::replaceIncoming, "0xFF", 99, 11}}, {"0x01, 0x54 0xFF", 15, 15, 15, true, false});
    row("a replacement before the start", kLine, {{O::replaceIncoming, "x", -5, 2}},
        {"x01, 0x54 0x3", 1, 1, 1, true, false});
    row("a replacement as one line", kLine,
        {{O::oneLine, {}, 1}, {O::replaceIncoming, "1\n2", 0, 4}},
        {"1 2, 0x54 0x3", 3, 3, 3, true, false});
}

void LineFieldModelTest::scripts() {
    QFETCH(QString, text);
    QFETCH(Script, script);
    QFETCH(State, expected);

    // The model needs an observer to report to, though the events are not looked at here. It is
    // declared first so that it outlives the model that refers to it.
    Recorder recorder;
    LineFieldModel model(recorder);
    model.SetText(text);
    for (const Op& op : script)
        Run(model, op);
    // The fields are filled by position, so the order of these calls has to match the order in
    // State; four of the values are numbers or flags that could be swapped without a compile
    // error.
    const State state{model.Text(),         model.Cursor(),          model.SelectionStart(),
                      model.SelectionEnd(), model.IsUndoAvailable(), model.IsRedoAvailable()};
    QCOMPARE(state, expected);
}

void LineFieldModelTest::changesAreReportedAsTheyHappen_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("typing over a selection")
        << Script{Select(6, 4), Type("Z")}
        << QStringList{"selection", "cursor", "text 6 -'0x54' +'Z'", "selection", "cursor"};
    // The second character removed comes back first, x at 12 and then 3 at 13, because the
    // position of an earlier edit holds only once the later ones are taken back. The selection and
    // cursor are reported once, after both edits.
    QTest::newRow("an undo takes back the edits of its step in reverse")
        << Script{{Op::backspace}, {Op::backspace}, {Op::undo}}
        << QStringList{"text 13 -'3' +''", "cursor",           "text 12 -'x' +''", "cursor",
                       "text 12 -'' +'x'", "text 13 -'' +'3'", "selection",        "cursor"};
    QTest::newRow("a cursor move") << Script{{Op::home}} << QStringList{"cursor"};
    // Home from a selection of 2 to 4 changes two things and reports both, while the same key with
    // nothing selected, in the row above, reports the cursor alone.
    QTest::newRow("a move that ends a selection")
        << Script{Select(2, 2), {Op::home}}
        << QStringList{"selection", "cursor", "selection", "cursor"};
    QTest::newRow("a new text") << Script{{Op::clear}, {Op::undo}}
                                << QStringList{
                                       "text 0 -'0x01, 0x54 0x3' +''", "selection", "cursor",
                                       "text 0 -'' +'0x01, 0x54 0x3'", "selection", "cursor"};
}

// What the widget repaints and tells screen readers, in the order it happens.
void LineFieldModelTest::changesAreReportedAsTheyHappen() {
    QFETCH(Script, script);
    QFETCH(QStringList, events);

    Recorder recorder;
    LineFieldModel model(recorder);
    model.SetText(kLine);
    // Setting the text reports as well, as one insertion at 0 without a selection event. It is
    // checked here and then cleared, so that the rows list only what their scripts cause.
    QCOMPARE(recorder.events, (QStringList{"text 0 -'' +'0x01, 0x54 0x3'", "cursor"}));
    recorder.events.clear();
    for (const Op& op : script)
        Run(model, op);
    QCOMPARE(recorder.events, events);
}

// A row pairs a key, its modifiers and the text the platform would send along with the action
// expected. An empty {} stands for no action, which leaves the key to others. The two differ where
// it matters: the text decides for letters, the key and modifiers for the rest.
void LineFieldModelTest::keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<KeyAction>("expected");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const auto row = [](const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers,
                        const QString& typed, KeyAction expected) {
        QTest::newRow(name) << int(key) << modifiers << typed << expected;
    };
    // The cursor is at 8 in the middle of "0x01, 0x54 0x3", with nothing selected.
    row("Enter is the window's", Qt::Key_Enter, none, "\r", {});
    row("Return is the window's", Qt::Key_Return, none, "\r", {});
    row("a letter types", Qt::Key_X, none, "x", {KeyAction::type});
    row("a letter with Shift types", Qt::Key_X, shift, "X", {KeyAction::type});
    row("a letter with Ctrl does not", Qt::Key_Q, ctrl, "\x11", {});
    // With Ctrl+Shift the event carries a printable Q, so looking at the text alone would type it.
    // The modifiers have to be looked at too.
    row("a letter with Ctrl+Shift does not", Qt::Key_Q, ctrl | shift, "Q", {});
    // Windows reports AltGr as Ctrl and Alt together, and on many layouts @ and other characters
    // can only be typed that way. Refusing each event with Ctrl would lock them out.
    row("AltGr as Ctrl+Alt types", Qt::Key_Q, ctrl | Qt::AltModifier, "@", {KeyAction::type});
    // The zero width joiner is a format character and not a printable one, and some layouts
    // produce it with Ctrl held. It is the exception to Ctrl keeping a character from being typed.
    row("a joiner with Ctrl types", Qt::Key_unknown, ctrl, "\u200D", {KeyAction::type});
    row("a character beyond the first plane types", Qt::Key_unknown, none, "\U0001F600",
        {KeyAction::type});
    // A lone half is no character, so it must not reach the text. The emoji above arrives as two
    // units and has to be judged as a pair, not unit by unit.
    row("half a surrogate pair does not", Qt::Key_unknown, none, QString(QChar(0xD83D)), {});
    row("Escape does nothing", Qt::Key_Escape, none, "\x1b", {});
    row("F2 does nothing", Qt::Key_F2, none, "", {});
    row("Backspace", Qt::Key_Backspace, none, "", {KeyAction::backspace});
    row("Shift+Backspace", Qt::Key_Backspace, shift, "", {KeyAction::backspace});
    row("Ctrl+Backspace", Qt::Key_Backspace, ctrl, "", {KeyAction::deleteStartOfWord});
    row("Ctrl+Shift+Backspace", Qt::Key_Backspace, ctrl | shift, "",
        {KeyAction::deleteStartOfWord});
    row("Delete", Qt::Key_Delete, none, "", {KeyAction::deleteForward});
    row("Ctrl+Delete", Qt::Key_Delete, ctrl, "", {KeyAction::deleteEndOfWord});
    row("Ctrl+Z", Qt::Key_Z, ctrl, "", {KeyAction::undo});
    row("Ctrl+Shift+Z", Qt::Key_Z, ctrl | shift, "", {KeyAction::redo});
    row("Ctrl+A", Qt::Key_A, ctrl, "", {KeyAction::selectAll});
    row("Ctrl+C", Qt::Key_C, ctrl, "", {KeyAction::copy});
    row("Ctrl+Insert", Qt::Key_Insert, ctrl, "", {KeyAction::copy});
    row("Ctrl+X", Qt::Key_X, ctrl, "", {KeyAction::cut});
    row("Shift+Delete", Qt::Key_Delete, shift, "", {KeyAction::cut});
    row("Ctrl+V", Qt::Key_V, ctrl, "", {KeyAction::paste});
    row("Shift+Insert", Qt::Key_Insert, shift, "", {KeyAction::paste});
    row("Home", Qt::Key_Home, none, "", {KeyAction::move, 0, false});
    row("Shift+Home", Qt::Key_Home, shift, "", {KeyAction::move, 0, true});
    row("End", Qt::Key_End, none, "", {KeyAction::move, 14, false});
    row("Shift+End", Qt::Key_End, shift, "", {KeyAction::move, 14, true});
    row("Left", Qt::Key_Left, none, "", {KeyAction::move, 7, false});
    row("Shift+Right", Qt::Key_Right, shift, "", {KeyAction::move, 9, true});
    // From 8, inside 0x54, a word to the left is that word's start at 6. A word to the right, in
    // the next row, is 11, past the blank at 10, and not the end of the word.
    row("Ctrl+Left", Qt::Key_Left, ctrl, "", {KeyAction::move, 6, false});
    row("Ctrl+Shift+Right", Qt::Key_Right, ctrl | shift, "", {KeyAction::move, 11, true});
}

void LineFieldModelTest::keys() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, typed);
    QFETCH(KeyAction, expected);

    Recorder recorder;
    LineFieldModel model(recorder);
    model.SetText(kLine);
    // Inside a word and away from both ends, so that moves by a character, by a word and to an end
    // of the line give different positions: 7 and 9, 6 and 11, 0 and 14.
    model.SetCursorPosition(8);
    // The event is made by hand and passed straight to ActionFor, without a window or focus. Since
    // ActionFor only says what to do, the model's text and cursor are not changed or compared.
    const QKeyEvent event(QEvent::KeyPress, key, modifiers, typed);
    const KeyAction action = ActionFor(event, model);
    QCOMPARE(action.kind, expected.kind);
    // Position and mark are compared for actions that have no use for them as well, so those must
    // leave both at their defaults.
    QCOMPARE(action.position, expected.position);
    QCOMPARE(action.mark, expected.mark);
}

// Digits, commas and blanks have no direction of their own; the first strong letter decides, and
// letters within an isolate do not count. The texts put such neutral stretches ahead of the
// deciding letter, so that an edit there can move, hide or bring out what decides.
void LineFieldModelTest::directionFollowsEdits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inserted");

    const auto row = [](const char* name, const QString& text, const QString& inserted) {
        QTest::newRow(name) << text << inserted;
    };
    row("into nothing", "", QStringLiteral("\u05D0"));
    row("Hebrew into numbers", "0, 1, 2", QStringLiteral("\u05D0"));
    row("Latin into numbers", "0, 1, 2", "x");
    row("numbers into numbers", "0, 1, 2", "3, ");
    row("numbers before Hebrew", QStringLiteral("0, 1 \u05E9\u05DC\u05D5\u05DD a"), "7");
    row("Hebrew into numbers before Latin", QStringLiteral("1, 2 abc \u05E9"),
        QStringLiteral("\u05E9"));
    row("Latin into numbers before Arabic", QStringLiteral("12 \u0645\u0631\u062D\u0628\u0627 x"),
        "b");
    row("nothing into numbers before Arabic", QStringLiteral("12 \u0645\u0631 x"), "");
    row("numbers before a pair", QStringLiteral("1 \U00010800 a"), "2");
    // The two halves stand apart in the text. Inserting the second half right after the first
    // makes U+10800, a right-to-left letter, out of two units that decide nothing alone. Removing
    // the blank between them does the same.
    row("the second half of a pair into numbers before halves", QStringLiteral("1 \xD802 \xDC00 a"),
        QString(QChar(0xDC00)));
    row("the first half of a pair into numbers before halves",
        QStringLiteral("1 \xD802 \xDC00 \u05D0"), QString(QChar(0xD802)));
    row("an isolate into numbers before an isolate", QStringLiteral("1 \u2067a\u2069 \u05E9 b"),
        QStringLiteral("\u2066"));
    // An isolate without an end hides everything after it. Inserting the end right behind its
    // start brings the a out, and the line turns from undecided to left-to-right; inserted after
    // the a, it leaves the Hebrew letter to decide.
    row("an isolate's end into an isolate", QStringLiteral("\u2067 1 a \u05E9"),
        QStringLiteral("\u2069"));
    row("an isolate into numbers", "0, 1, 2", QStringLiteral("\u2067"));
    row("an isolate with Latin into Hebrew", QStringLiteral("1 \u05D0 a"),
        QStringLiteral("\u2068b\u2069"));
}

// Every place and length of an edit, and the edit taken back, against the line's direction
// found afresh.
void LineFieldModelTest::directionFollowsEdits() {
    QFETCH(QString, text);
    QFETCH(QString, inserted);

    QStringList wrong;
    for (qsizetype position = 0; position <= text.size(); ++position) {
        // Up to three characters are removed at each place, fewer near the end. For "0, 1, 2" with
        // its 7 characters, places 0 to 4 give four edits each and places 5, 6 and 7 give three,
        // two and one: 26 edits for the row.
        for (qsizetype removed = 0; removed <= std::min<qsizetype>(3, text.size() - position);
             ++removed) {
            BaseDirection direction;
            // A new object starts from an empty line, so the whole text is first reported as
            // inserted at 0. TextEdited takes the text after the edit, then the place, the count
            // removed and the count inserted.
            direction.TextEdited(text, 0, 0, text.size());
            const QString edited = text.left(position) + inserted + text.mid(position + removed);
            direction.TextEdited(edited, position, removed, inserted.size());
            const bool afterEdit = direction.IsRightToLeft();
            // Taking the edit back swaps the two counts: what was inserted is now removed. This
            // checks that the state kept after one edit is good enough to start the next from.
            direction.TextEdited(text, position, inserted.size(), removed);
            if (afterEdit != edited.isRightToLeft() ||
                direction.IsRightToLeft() != text.isRightToLeft())
                wrong += QStringLiteral("at %1 removing %2").arg(position).arg(removed);
        }
    }
    QCOMPARE(wrong, QStringList());
}

// Edits one after another on a line of a few characters that matter, each compared.
void LineFieldModelTest::directionFollowsAnyRunOfEdits() {
    // Twelve units: neutral ones, letters of both directions, the starts and the end of isolates,
    // an override, and the two halves of a pair, which can meet or be parted by any edit.
    const QString characters =
        QStringLiteral("0 ,a\u05D0\u0627\u2067\u2066\u2069\u202E") + QChar(0xD802) + QChar(0xDC00);
    // The fixed seed makes each run take the same steps, so the step number in a failure can be
    // found again.
    QRandomGenerator random(23);
    // Gives 0 up to but not including the bound. Callers add 1 where the end itself is allowed,
    // which also keeps the bound from being 0 for an empty text.
    const auto pick = [&random](qsizetype bound) {
        return static_cast<qsizetype>(random.bounded(static_cast<quint64>(bound)));
    };
    QString text;
    BaseDirection direction;
    for (int step = 0; step < 20000; ++step) {
        const qsizetype position = pick(text.size() + 1);
        const qsizetype removed = pick(std::min<qsizetype>(3, text.size() - position) + 1);
        QString inserted;
        // Mostly digits and blanks, which decide nothing.
        for (qsizetype k = pick(3); k > 0; --k)
            inserted += pick(2) == 0 ? characters.at(pick(characters.size())) : QChar(u'1');
        text.replace(position, removed, inserted);
        direction.TextEdited(text, position, removed, inserted.size());
        if (direction.IsRightToLeft() != text.isRightToLeft())
            QFAIL(qPrintable(QStringLiteral("step %1, '%2'").arg(step).arg(text)));
        // Short lines, where every edit comes near what decides.
        if (const qsizetype all = text.size(); all > 12) {
            // Emptying the line is itself an edit and must be reported, with the old size taken
            // beforehand. Without the report the object would go on describing characters that are
            // gone, and later steps would compare the wrong line.
            text.clear();
            direction.TextEdited(text, 0, all, 0);
        }
    }
}

// The start and length say what is selected when it is kept, and the script runs afterwards. The
// edited text is compared too, so a row whose script misses its aim fails instead of passing
// without touching the stretch.
void LineFieldModelTest::keptSelectionStaysAsItWas_data() {
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("kept");

    using O = Op;
    const auto row = [](const char* name, qsizetype start, qsizetype length, const Script& script,
                        const QString& edited, const QString& kept) {
        QTest::newRow(name) << start << length << script << edited << kept;
    };
    const QString all = kLine;
    row("the whole line, then a character typed at its start", 0, 14, {{O::home}, Type("Z")},
        "Z0x01, 0x54 0x3", all);
    row("the whole line, then typed over", 0, 14, {Type("Z")}, "Z", all);
    row("the whole line, then a new text", 0, 14, {{O::clear}, Type("0x9")}, "0x9", all);
    row("an edit before the stretch", 6, 4, {{O::home}, Type("ZZ"), {O::del}}, "ZZx01, 0x54 0x3",
        "0x54");
    row("an edit after it", 6, 4, {{O::end}, {O::backspace}, Type("ZZ")}, "0x01, 0x54 0xZZ",
        "0x54");
    row("characters inserted at its start", 6, 4, {{O::setCursor, {}, 6}, Type("ZZ")},
        "0x01, ZZ0x54 0x3", "0x54");
    row("characters inserted at its end", 6, 4, {{O::setCursor, {}, 10}, Type("ZZ")},
        "0x01, 0x54ZZ 0x3", "0x54");
    row("characters inserted inside it", 6, 4, {{O::setCursor, {}, 8}, Type("ZZ")},
        "0x01, 0xZZ54 0x3", "0x54");
    // Characters 4 to 8 go, the first two of them before the stretch that starts at 6 and the
    // other two inside it. The kept text has to be put together from what is left and what was
    // removed.
    row("a removal across its start", 6, 4, {Select(4, 4), {O::del}}, "0x0154 0x3", "0x54");
    row("a removal across its end", 6, 4, {Select(9, 3), Type("Z")}, "0x01, 0x5Zx3", "0x54");
    row("a removal of it and around it", 6, 4, {Select(5, 6), {O::del}}, "0x01,0x3", "0x54");
    row("a Backspace inside it", 0, 14, {{O::setCursor, {}, 10}, {O::backspace}}, "0x01, 0x5 0x3",
        all);
    // What is kept is 2 to 12. From 8, five Backspaces take 3 to 8 and four Deletes take the next
    // four, so the removed parts pile up on both sides of one place and the kept text has to join
    // them in the right order.
    row("a run of Backspaces and Deletes through it", 2, 10,
        Script{{O::setCursor, {}, 8}} + Repeated({O::backspace}, 5) + Repeated({O::del}, 4),
        "0x0x3", "01, 0x54 0");
    row("an undo and a redo of an edit inside it", 6, 4,
        {{O::setCursor, {}, 8}, {O::del}, {O::undo}, {O::redo}}, "0x01, 0x4 0x3", "0x54");
    // The paste is one step, so the second undo does nothing and the redo puts the paste back. The
    // kept text must hold through the edit, its reversal and its return.
    row("a paste over it, undone and redone", 6, 4,
        {{O::insertIncoming, "0xFF"}, {O::undo}, {O::undo}, {O::redo}}, "0x01, 0xFF 0x3", "0x54");
    row("nothing selected", 3, 0, {Type("Z")}, "0x0Z1, 0x54 0x3", "");
}

// What was selected when it was kept, such as the primary selection, whatever is edited after
// and once the field is gone.
void LineFieldModelTest::keptSelectionStaysAsItWas() {
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, length);
    QFETCH(Script, script);
    QFETCH(QString, edited);
    QFETCH(QString, kept);

    Recorder recorder;
    // Held by pointer so that the test can end the model's life before the kept selection's.
    auto model = std::make_unique<LineFieldModel>(recorder);
    model->SetText(kLine);
    model->SetSelection(start, length);
    const std::shared_ptr<const KeptText> selection = model->KeepSelection();
    for (const Op& op : script)
        Run(*model, op);
    QCOMPARE(model->Text(), edited);
    QCOMPARE(selection->Text(), kept);
    // From here the kept text has no model to read from, and it must still give the same
    // characters on its own.
    model.reset();
    QCOMPARE(selection->Text(), kept);
}

// Selections kept now and then through a long run of every kind of edit, each compared with a
// copy made when it was kept, also once the field is gone.
void LineFieldModelTest::keptSelectionsSurviveAnyRunOfEdits() {
    QRandomGenerator random(7);
    const auto pick = [&random](qsizetype bound) {
        return static_cast<qsizetype>(random.bounded(static_cast<quint64>(bound)));
    };
    const auto character = [&pick](char16_t first, int count) {
        return QChar(static_cast<char16_t>(first + pick(count)));
    };
    Recorder recorder;
    auto model = std::make_unique<LineFieldModel>(recorder);
    model->SetText(kLine);
    // Each kept selection stands next to the plain string that was selected at that moment, which
    // is what it has to go on matching.
    std::vector<std::pair<std::shared_ptr<const KeptText>, QString>> kept;
    // The first mismatch is returned as a message and an empty string means that none was found.
    // QCOMPARE returns from the function it is written in, so it has to be used in the test itself
    // and not in this lambda.
    const auto compare = [&kept](int step) {
        for (const auto& [selection, copy] : kept) {
            if (selection->Text() != copy)
                return QStringLiteral("step %1: '%2' kept as '%3'")
                    .arg(step)
                    .arg(copy, selection->Text());
        }
        return QString();
    };
    for (int step = 0; step < 5000; ++step) {
        const qsizetype size = model->Text().size();
        switch (pick(10)) {
        case 0:
            // The length runs to both sides of 0, so selections go backwards too: for 14
            // characters it lies between -7 and 7. A length of 0 keeps an empty selection, which
            // is a case worth having.
            model->SetSelection(pick(size + 1), pick(size + 1) - size / 2);
            kept.emplace_back(model->KeepSelection(), model->SelectedText());
            break;
        case 1:
            model->SetSelection(pick(size + 1), pick(8) - 4);
            break;
        case 2:
            model->Type(QString(pick(3) + 1, character(u'a', 26)));
            break;
        case 3:
            model->Backspace();
            break;
        case 4:
            model->Delete();
            break;
        case 5:
            model->InsertIncoming(QString(pick(4), character(u'0', 10)));
            break;
        case 6:
            model->Undo();
            break;
        case 7:
            model->Redo();
            break;
        case 8:
            model->SetCursorPosition(pick(size + 1));
            break;
        case 9:
            // Now and then a new text, long enough for edits inside what was kept.
            if (pick(20) == 0)
                model->SetText(QString(40 + pick(40), QChar(u'k')));
            else
                model->ReplaceIncoming(pick(size + 1), pick(size + 1), QStringLiteral("Rr"));
            break;
        }
        // Runs after each step for everything still kept, so a failure points at the very edit
        // that spoiled a kept text.
        QCOMPARE(compare(step), QString());
        // At most 30 stay, which bounds the work of a step. It also lets go of the oldest while
        // the model is still being edited, so the model has to cope with kept texts that go away.
        if (kept.size() > 30)
            kept.erase(kept.begin());
    }
    model.reset();
    // The step -1 marks a mismatch found after the model was gone.
    QCOMPARE(compare(-1), QString());
}

// The expected texts run from the newest to the oldest: the one after the script, then one for
// each undo. Their number therefore fixes how the edits are grouped into steps.
void LineFieldModelTest::undoAndRedoGiveBackEveryText_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("undone");

    using O = Op;
    // The paste does not join the clear before it, so the empty line turns up as a text of its own
    // between them. Typing after a clear does join it, and in the last row no empty line appears.
    QTest::newRow("a paste into the empty line")
        << Script{{O::clear}, {O::insertIncoming, "0xAB, 0xCD"}, {O::home}, Type("Z")}
        << QStringList{"Z0xAB, 0xCD", "0xAB, 0xCD", "", kLine};
    QTest::newRow("a paste over the whole line")
        << Script{{O::selectAll}, {O::insertIncoming, "0xAB"}, {O::end}, Type("Z")}
        << QStringList{"0xABZ", "0xAB", kLine};
    QTest::newRow("a paste inside, then typing over it")
        << Script{Select(6, 4), {O::insertIncoming, "0xAB"}, Select(6, 4), Type("Z")}
        << QStringList{"0x01, Z 0x3", "0x01, 0xAB 0x3", kLine};
    // The line break becomes a space, so the paste is "1 2 " with the cursor at 4. The two
    // Backspaces take the blank and the 2 in a single step, and the undo after that has to find
    // the paste whole.
    QTest::newRow("a paste as one line, then Backspaces through it")
        << Script{{O::oneLine, {}, 1},
                  {O::home},
                  {O::insertIncoming, "1\r\n2 "},
                  {O::backspace},
                  {O::backspace}}
        << QStringList{"1 0x01, 0x54 0x3", "1 2 0x01, 0x54 0x3", kLine};
    QTest::newRow("a clear, joined by the typing after it")
        << Script{{O::end}, Type("Z"), {O::clear}, Type("Y")}
        << QStringList{"Y", "0x01, 0x54 0x3Z", kLine};
}

// The text after the script, then after each undo back to the start, then after each redo
// forward again: every text comes back exactly.
void LineFieldModelTest::undoAndRedoGiveBackEveryText() {
    QFETCH(Script, script);
    QFETCH(QStringList, undone);

    Recorder recorder;
    LineFieldModel model(recorder);
    model.SetText(kLine);
    for (const Op& op : script)
        Run(model, op);
    QStringList texts{model.Text()};
    // The loop trusts IsUndoAvailable to turn false once the history is used up. If it stayed true
    // with nothing to undo, the test would not end.
    while (model.IsUndoAvailable()) {
        model.Undo();
        texts += model.Text();
    }
    QCOMPARE(texts, undone);
    QStringList redone{model.Text()};
    while (model.IsRedoAvailable()) {
        model.Redo();
        // Adding at the front turns the redone texts into the same order as the undone ones,
        // newest first, so the two lists can be compared directly.
        redone.prepend(model.Text());
    }
    QCOMPARE(redone, undone);
}

// A long run of edits, undone to the start and redone to the end: each redo gives the text that
// the undo before it came from.
void LineFieldModelTest::undoAndRedoOfAnyRunOfEdits() {
    QRandomGenerator random(11);
    const auto pick = [&random](qsizetype bound) {
        return static_cast<qsizetype>(random.bounded(static_cast<quint64>(bound)));
    };
    const auto character = [&pick](char16_t first, int count) {
        return QChar(static_cast<char16_t>(first + pick(count)));
    };
    Recorder recorder;
    LineFieldModel model(recorder);
    model.SetText(kLine);
    for (int step = 0; step < 2000; ++step) {
        const qsizetype size = model.Text().size();
        switch (pick(7)) {
        case 0:
            model.SetSelection(pick(size + 1), pick(size + 1) - size / 2);
            break;
        case 1:
            model.Type(QString(pick(3) + 1, character(u'a', 26)));
            break;
        case 2:
            model.Backspace();
            break;
        case 3:
            model.Delete();
            break;
        case 4:
            model.InsertIncoming(QString(pick(5), character(u'0', 10)));
            break;
        case 5:
            model.SetCursorPosition(pick(size + 1));
            break;
        case 6:
            // One in 50 of these steps clears the line, which can be undone. SetText has no place
            // in this run: a text set that way starts without undo history, and the way back to
            // the first text would be cut.
            if (pick(50) == 0)
                model.Clear();
            else
                model.ReplaceIncoming(pick(size + 1), pick(size + 1), QStringLiteral("Rr"));
            break;
        }
    }
    QStringList undone{model.Text()};
    while (model.IsUndoAvailable()) {
        model.Undo();
        undone += model.Text();
    }
    // Reaching the first text shows that no early step was lost from the history over the 2000
    // steps.
    QCOMPARE(undone.back(), kLine);
    QStringList redone{model.Text()};
    while (model.IsRedoAvailable()) {
        model.Redo();
        redone.prepend(model.Text());
    }
    QCOMPARE(redone, undone);
}

// A line that comes in whole with room before it, as a paste decoded straight into such a
// text, becomes the field's text, buffer and all; one without room is copied into a text with
// room, so that a character typed at the start moves nothing either way.
void LineFieldModelTest::incomingTextWithRoomIsTakenAsItIs() {
    // 600 characters, built from a piece of 6.
    const QString line = QStringLiteral("0x12, ").repeated(100);
    const QString withRoom =
        TextWithRoomBefore(line.size(), [&line](QString& text) { text.append(line); });
    // Made from a pointer and a size so that the characters are copied into a buffer of its own. A
    // plain assignment would share the buffer of line.
    const QString withoutRoom(line.constData(), line.size());
    // These two checks make sure that the inputs differ as the test needs; otherwise the
    // comparisons of addresses below would show nothing.
    QVERIFY(HasRoomBefore(withRoom));
    QVERIFY(!HasRoomBefore(withoutRoom));
    Recorder recorder;
    LineFieldModel model(recorder);
    model.InsertIncoming(withRoom);
    // Compares addresses and not characters: the model's text has to use the very buffer that came
    // in.
    QCOMPARE(model.Text().constData(), withRoom.constData());
    // With everything selected, the next insertion replaces the whole text, so it meets the same
    // case of a line that comes in whole.
    model.SelectAll();
    model.InsertIncoming(withoutRoom);
    // Both strings are alive at this point, so different addresses mean different buffers.
    QVERIFY(model.Text().constData() != withoutRoom.constData());
    QCOMPARE(model.Text(), line);
    QVERIFY(HasRoomBefore(model.Text()));
}

// In the malformed rows each byte that belongs to no character becomes one replacement character:
// two for a euro sign cut after two bytes, three for an encoded surrogate, four for a code beyond
// U+10FFFF. Some literals are split in two because a b straight after \xFF or \x80 would be read
// as another hex digit.
void LineFieldModelTest::utf8PiecesDecodeAsTheWhole_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const QByteArray& bytes, const QString& expected) {
        QTest::newRow(name) << bytes << expected;
    };
    const QChar bad = QChar::ReplacementCharacter;
    row("characters outside the first plane",
        "a\xF0\x9F\x98\x80"
        "b\xF0\x9D\x90\x80",
        QStringLiteral("a😀b𝐀"));
    row("Cyrillic and a euro", "\xD0\xB6\xE2\x82\xAC", QStringLiteral("ж€"));
    // Only a mark at the very start of the bytes is dropped. As it takes three bytes, a cut can
    // fall inside it, and the decoder has to remember across pieces that it is still at the start.
    row("a byte order mark at the start goes", "\xEF\xBB\xBFx", "x");
    row("a byte order mark later stays", "x\xEF\xBB\xBFy", QStringLiteral("x\uFEFFy"));
    row("a byte that starts nothing",
        "a\xFF"
        "b",
        QString("a") + bad + "b");
    row("a character cut at the end", "a\xE2\x82", QString("a") + bad + bad);
    row("a character cut by another", "\xF0\x9F\xE2\x82\xAC", QString(bad) + bad + u'€');
    row("a character cut by ASCII", "\xC3(", QString(bad) + "(");
    row("a surrogate written as UTF-8", "\xED\xA0\x80", QString(3, bad));
    row("beyond the last character", "\xF4\x90\x80\x80", QString(4, bad));
    row("an overlong slash", "\xC0\xAF", QString(2, bad));
    row("following bytes alone", "\x80\x80\x80\x80\x80", QString(5, bad));
    row("nothing", "", "");
}

// However the bytes are cut into pieces, the text is what QString::fromUtf8 makes of them
// whole, which is what QClipboard gives: in two pieces at every place, in three at every pair of
// places, byte by byte, and onto the end of a text that holds something already.
void LineFieldModelTest::utf8PiecesDecodeAsTheWhole() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    // Checks the row itself against Qt first, so that a mismatch further down can be blamed on the
    // pieces.
    QCOMPARE(QString::fromUtf8(bytes), expected);
    // The cuts are places in the whole, in rising order. Two equal ones, or one at either end,
    // give an empty piece, which must change nothing.
    const auto decoded = [&bytes](const std::vector<qsizetype>& cuts, const QString& before) {
        QString text = before;
        Utf8Pieces pieces(text);
        qsizetype from = 0;
        for (const qsizetype cut : cuts) {
            pieces.Append(QByteArrayView(bytes).sliced(from, cut - from));
            from = cut;
        }
        pieces.Append(QByteArrayView(bytes).sliced(from));
        // Bytes of a character that was not completed can only be judged once no more will come,
        // so the text is complete only after this call. The row cut at the end depends on it for
        // its replacement characters.
        pieces.Finish();
        return text;
    };
    for (qsizetype first = 0; first <= bytes.size(); ++first) {
        QCOMPARE(decoded({first}, QString()), expected);
        for (qsizetype second = first; second <= bytes.size(); ++second)
            QCOMPARE(decoded({first, second}, QString()), expected);
    }
    std::vector<qsizetype> everyByte;
    // Cuts from 1 to one before the end leave one byte in each piece, so no character of several
    // bytes comes in whole.
    for (qsizetype cut = 1; cut < bytes.size(); ++cut)
        everyByte.push_back(cut);
    QCOMPARE(decoded(everyByte, QString()), expected);
    // The start that matters for a byte order mark is that of the bytes and not of the text: the
    // mark has to go even though "0x" is already there. Half of that row's 4 bytes is 2, which
    // also cuts the mark apart.
    QCOMPARE(decoded({bytes.size() / 2}, QStringLiteral("0x")), "0x" + expected);
}

// Random bytes, mostly of the kinds that start or continue characters, in pieces of random
// sizes, against QString::fromUtf8 of the whole.
void LineFieldModelTest::utf8PiecesOfAnyBytesDecodeAsTheWhole() {
    QRandomGenerator random(23);
    // Leading bytes of two, three and four byte characters, following bytes near the limits of
    // what may come after them, the bytes of a byte order mark, and one that is not used in UTF-8
    // at all.
    const QByteArray kinds("a\x80\x9F\xBF\xC2\xDF\xE0\xE2\xED\xEF\xBB\xF0\xF4\xFF");
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes;
        for (int k = random.bounded(60); k > 0; --k)
            bytes += kinds[random.bounded(kinds.size())];
        QString text;
        Utf8Pieces pieces(text);
        for (qsizetype from = 0; from < bytes.size();) {
            // Sizes run from 0 to 5. A size of 0 appends an empty piece and stays at the same
            // place, so the loop simply draws again.
            const qsizetype size = std::min<qsizetype>(random.bounded(6), bytes.size() - from);
            pieces.Append(QByteArrayView(bytes).sliced(from, size));
            from += size;
        }
        pieces.Finish();
        QCOMPARE(text, QString::fromUtf8(bytes));
    }
}

} // namespace bitremap

// Provides main, which sets up the application object and runs the slots. The moc file included
// below it is needed because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(bitremap::LineFieldModelTest)

#include "line_field_model_test.moc"
