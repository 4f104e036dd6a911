// SPDX-License-Identifier: MIT
// The index of a long line's x positions after edits: every position, the width and the
// position at each x are what a fresh index of the same text gives, for edits at the start, in
// the middle and at the end, across the edges of blocks, ones that grow a block until it splits
// and ones that empty blocks; a fresh index adds up exactly the font's own advances, also in a
// line long enough to be summed by several threads; and with shaping, the index puts every
// cursor position exactly where a layout of the whole line puts it, for kerned pairs, ligatures,
// surrogate pairs and flags, on either side of the places where the layout cuts a long line's
// shaping, before and after edits.

#include "line_field/internal/line_index.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QTest>
#include <QTextLayout>

#include <algorithm>

namespace bitremap {
namespace {

// One replacement: length characters from position give way to inserted.
struct Edit {
    qsizetype position;
    qsizetype length;
    QString inserted;
};
using Edits = QList<Edit>;

} // namespace
} // namespace bitremap

// Declared before the data functions use it, as every compiler wants.
Q_DECLARE_METATYPE(bitremap::Edits)

namespace bitremap {
namespace {

// Several kinds of character: Latin-1, others, tabs, surrogate pairs and combining marks.
QString MixedText(qsizetype size) {
    static const QString kPieces[] = {QStringLiteral("0x1F, "), QStringLiteral("\tЖук "),
                                      QStringLiteral("😀"), QStringLiteral("e\u0301 "),
                                      QStringLiteral("WWii ")};
    QString text;
    for (int k = 0; text.size() < size; ++k)
        text += kPieces[k % std::size(kPieces)];
    text.truncate(size);
    return text;
}

QFont IndexFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// The font of a field, which QLineEdit shapes: DejaVu Sans kerns "Ta" and "AV" and joins "ff".
QFont ShapedFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    return font;
}

// Compares index with a fresh index of text at every position and at x values between and on
// the characters' edges.
void CompareWithFresh(const LineIndex& index, const QString& text,
                      const QFont& font = IndexFont()) {
    LineIndex fresh(font);
    fresh.Replaced(text, 0, 0, text.size());
    QCOMPARE(index.Width(), fresh.Width());
    for (qsizetype position = 0; position <= text.size(); ++position) {
        const qreal x = fresh.X(position);
        QCOMPARE(index.X(position), x);
        for (const qreal probe : {x, x + 0.5, x - 1.0 / 64})
            QCOMPARE(index.PositionAt(probe), fresh.PositionAt(probe));
    }
    QCOMPARE(index.PositionAt(-1), 0);
    QCOMPARE(index.PositionAt(fresh.Width() + 100), text.size());
}

std::int64_t In64ths(qreal x) {
    return qRound64(x * 64);
}

// Compares index with a layout of the whole of text, as QLineEdit lays out its line, at every
// cursor position but the middles of ligatures, in 64ths of a pixel; and checks that the
// ligatures' middles are the ones the index knows.
void CompareWithLayout(const LineIndex& index, const QString& text, const QFont& font,
                       const QList<qsizetype>& ligatureMiddles = {}) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QList<qsizetype> middles;
    for (qsizetype position = 0; position <= text.size(); ++position) {
        if (!layout.isValidCursorPosition(static_cast<int>(position)))
            continue;
        if (index.IsInsideLigature(position)) {
            middles.append(position);
            continue;
        }
        const qreal x = line.cursorToX(static_cast<int>(position));
        if (In64ths(index.X(position)) != In64ths(x))
            QFAIL(qPrintable(QStringLiteral("at %1 of %2: %3 / 64, the layout %4 / 64")
                                 .arg(position)
                                 .arg(text.size())
                                 .arg(In64ths(index.X(position)))
                                 .arg(In64ths(x))));
        QCOMPARE(index.PositionAt(x), position);
    }
    QCOMPARE(middles, ligatureMiddles);
    QCOMPARE(In64ths(index.Width()), In64ths(line.cursorToX(static_cast<int>(text.size()))));
}

QString Repeated(const QString& piece, qsizetype size) {
    QString text = piece.repeated((size + piece.size() - 1) / piece.size());
    text.truncate(size);
    return text;
}

class LineIndexTest : public QObject {
    Q_OBJECT

private slots:
    void editsGiveWhatAFreshIndexGives_data();
    void editsGiveWhatAFreshIndexGives();
    void freshIndexAddsTheFontsAdvances();
    void longLineAddsTheFontsAdvances_data();
    void longLineAddsTheFontsAdvances();
    void indexPlacesAsTheLayout_data();
    void indexPlacesAsTheLayout();
    void editsKeepTheLayoutsPlaces_data();
    void editsKeepTheLayoutsPlaces();
    void shapingCutsOfOneRunOnly();
    void noLigatureMiddlesInRightToLeftText();
    void emptyLine();
    void newFontMeasuresAgain();
};

void LineIndexTest::editsGiveWhatAFreshIndexGives_data() {
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<Edits>("edits");
    // Blocks are 512 characters long and split past 1024.
    QTest::newRow("typed at the start") << qsizetype{3000} << Edits{{0, 0, "x"}, {0, 0, "yz"}};
    QTest::newRow("typed at the end") << qsizetype{3000} << Edits{{3000, 0, "x"}, {3001, 0, "y"}};
    QTest::newRow("typed in the middle") << qsizetype{3000} << Edits{{1500, 0, "x"}};
    QTest::newRow("typed at a block's edge")
        << qsizetype{3000} << Edits{{512, 0, "x"}, {1025, 0, "y"}, {511, 0, "z"}};
    QTest::newRow("backspace at the start, middle and end")
        << qsizetype{3000} << Edits{{0, 1, ""}, {1400, 1, ""}, {2997, 1, ""}};
    QTest::newRow("removed across a block's edge") << qsizetype{3000} << Edits{{500, 30, ""}};
    QTest::newRow("removed across several blocks") << qsizetype{3000} << Edits{{100, 2000, ""}};
    QTest::newRow("replaced across a block's edge")
        << qsizetype{3000} << Edits{{1020, 10, QStringLiteral("\tЖ😀")}};
    QTest::newRow("a whole block removed") << qsizetype{3000} << Edits{{512, 512, ""}};
    QTest::newRow("all but the first character removed")
        << qsizetype{3000} << Edits{{1, 2999, ""}, {1, 0, "x"}};
    QTest::newRow("all but the last character removed")
        << qsizetype{3000} << Edits{{0, 2999, ""}, {0, 0, "x"}};
    QTest::newRow("the only character removed and typed again")
        << qsizetype{1} << Edits{{0, 1, ""}, {0, 0, "x"}};
    QTest::newRow("a long paste into the middle splits its block")
        << qsizetype{3000} << Edits{{1700, 0, MixedText(5000)}};
    QTest::newRow("a long paste at the end") << qsizetype{700} << Edits{{700, 0, MixedText(2000)}};
    QTest::newRow("the whole text replaced") << qsizetype{3000} << Edits{{0, 3000, "short"}};
    QTest::newRow("a surrogate pair split at a block's edge")
        << qsizetype{3000} << Edits{{511, 0, QStringLiteral("😀")}, {512, 0, "x"}};
    Edits typing;
    for (qsizetype k = 0; k < 1100; ++k)
        typing.append({800 + k, 0, k % 2 == 0 ? "x" : "Ж"});
    QTest::newRow("typing grows a block until it splits") << qsizetype{3000} << typing;
    Edits deleting;
    for (qsizetype k = 0; k < 700; ++k)
        deleting.append({1000, 1, ""});
    QTest::newRow("deleting empties blocks") << qsizetype{3000} << deleting;
}

void LineIndexTest::editsGiveWhatAFreshIndexGives() {
    QFETCH(qsizetype, size);
    QFETCH(Edits, edits);
    QString text = MixedText(size);
    LineIndex index(IndexFont());
    index.Replaced(text, 0, 0, text.size());
    // Asked once before the edits, so that they are applied to measured blocks.
    QVERIFY(index.Width() > 0);
    for (const Edit& edit : edits) {
        text.replace(edit.position, edit.length, edit.inserted);
        index.Replaced(text, edit.position, edit.length, edit.inserted.size());
        // Most edits are checked at once; a long run of them only at its end.
        if (edits.size() < 10)
            CompareWithFresh(index, text);
    }
    CompareWithFresh(index, text);
}

void LineIndexTest::freshIndexAddsTheFontsAdvances() {
    const QString text = QStringLiteral("0x1F, WWii Жук ").repeated(100);
    LineIndex index(IndexFont());
    index.Replaced(text, 0, 0, text.size());
    const QFontMetricsF metrics(IndexFont());
    qreal x = 0;
    for (qsizetype position = 0; position < text.size(); ++position) {
        QCOMPARE(index.X(position), x);
        QCOMPARE(index.PositionAt(x + 0.1), position);
        x += metrics.horizontalAdvance(text.at(position));
    }
    QCOMPARE(index.X(text.size()), x);
    QCOMPARE(index.Width(), x);
}

void LineIndexTest::longLineAddsTheFontsAdvances_data() {
    // Long enough for several threads to share, ending inside a run of eight characters.
    constexpr qsizetype kSize = 3 * (qsizetype{1} << 20) + 5;
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qsizetype>>("positions");
    // Latin-1 above 127 too, whose advances come from the table's upper half.
    const QString latin1 = QStringLiteral("0x1F, Wé\u00A0").repeated(kSize / 9 + 1).left(kSize);
    QTest::newRow("Latin-1 only") << latin1 << QList<qsizetype>{1, 511, 512, kSize / 2, kSize - 3};
    // At every place of a run of eight, at a block's edges and at the line's end: characters
    // just past Latin-1, which the table must not be asked about, and one whose lower byte is
    // that of a Latin-1 character.
    QString others = latin1;
    const QList<qsizetype> places{8000, 8009, 8018, 8027, 8036,      8045,     8054,
                                  8063, 511,  512,  1023, kSize / 2, kSize - 1};
    for (const qsizetype place : places)
        others[place] = place % 2 == 0 ? QChar(0x100) : QChar(0x416);
    QList<qsizetype> positions;
    for (const qsizetype place : places)
        positions << place << place + 1;
    QTest::newRow("with others") << others << positions;
    // Latin-1 characters met only far into the line, which the threads find unmeasured.
    QString late = latin1;
    late[5000] = u'Q';
    late[kSize / 2 + 3] = QChar(0xBF);
    late[kSize - 2] = u'Q';
    QTest::newRow("Latin-1 met late")
        << late << QList<qsizetype>{5000, 5001, kSize / 2 + 3, kSize / 2 + 4, kSize - 1};
}

// Measured as a new text, and as pasted into a line that was measured before, past its first
// blocks and before its last character.
void LineIndexTest::longLineAddsTheFontsAdvances() {
    QFETCH(QString, text);
    QFETCH(QList<qsizetype>, positions);
    const QFontMetricsF metrics(IndexFont());
    QHash<QChar, qreal> advances;
    const auto advance = [&](QChar c) {
        if (!advances.contains(c))
            advances.insert(c, metrics.horizontalAdvance(c));
        return advances.value(c);
    };
    std::sort(positions.begin(), positions.end());
    LineIndex fresh(IndexFont());
    fresh.Replaced(text, 0, 0, text.size());
    constexpr qsizetype kBefore = 1100;
    QString pastedInto = text.left(kBefore) + text.back();
    LineIndex pasted(IndexFont());
    pasted.Replaced(pastedInto, 0, 0, pastedInto.size());
    QVERIFY(pasted.Width() > 0);
    pastedInto = text;
    pasted.Replaced(pastedInto, kBefore, 0, text.size() - kBefore - 1);
    for (const LineIndex* index : {&fresh, &pasted}) {
        qreal x = 0;
        qsizetype at = 0;
        for (const qsizetype position : positions) {
            for (; at < position; ++at)
                x += advance(text.at(at));
            QCOMPARE(index->X(position), x);
            QCOMPARE(index->PositionAt(x + 0.1), position);
        }
        for (; at < text.size(); ++at)
            x += advance(text.at(at));
        QCOMPARE(index->Width(), x);
    }
}

const QString kSmiley = QStringLiteral("\U0001F600");
const QString kFlag = QStringLiteral("\U0001F1E9\U0001F1EA");

void LineIndexTest::indexPlacesAsTheLayout_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qsizetype>>("ligatureMiddles");
    // The layout shapes runs of 4096 characters; the rows that reach past it have a kerned pair,
    // a surrogate pair, the two indicators of a flag or one indicator cut there.
    QTest::newRow("kerned pairs") << QStringLiteral("Ta To AV Wa yo") << QList<qsizetype>{};
    QTest::newRow("kerned pairs, long")
        << QStringLiteral("Ta To AV Wa yo ").repeated(300) << QList<qsizetype>{};
    QTest::newRow("a kerned pair at the cut")
        << "x" + QStringLiteral("Ta").repeated(3000) << QList<qsizetype>{};
    QTest::newRow("a ligature") << QStringLiteral("0xff, 0xfe, 0xef") << QList<qsizetype>{3};
    QTest::newRow("a ligature at a kerned pair")
        << QStringLiteral("Taff AV") << QList<qsizetype>{3};
    QTest::newRow("surrogate pairs") << kSmiley.repeated(300) << QList<qsizetype>{};
    QTest::newRow("surrogate pairs among values")
        << Repeated(kSmiley + " 0x7F, ", 6000) << QList<qsizetype>{};
    QTest::newRow("a surrogate pair cut in two")
        << "x" + kSmiley.repeated(3000) << QList<qsizetype>{};
    QTest::newRow("mathematical letters")
        << QStringLiteral("\U0001D400\U0001D401\U0001D402 ").repeated(40) << QList<qsizetype>{};
    QTest::newRow("flags") << kFlag.repeated(40) << QList<qsizetype>{};
    QTest::newRow("flags, long") << kFlag.repeated(1500) << QList<qsizetype>{};
    QTest::newRow("a flag cut inside an indicator")
        << "x" + kFlag.repeated(1500) << QList<qsizetype>{};
    QTest::newRow("an odd indicator pairs from the run's start")
        << QStringLiteral("\U0001F1E9") + kFlag.repeated(20) + " Ta" << QList<qsizetype>{};
}

void LineIndexTest::indexPlacesAsTheLayout() {
    QFETCH(QString, text);
    QFETCH(QList<qsizetype>, ligatureMiddles);
    LineIndex index(ShapedFont());
    index.Replaced(text, 0, 0, text.size());
    CompareWithLayout(index, text, ShapedFont(), ligatureMiddles);
}

// Edits before a cut move every character after it against the cuts, which stay where they were.
void LineIndexTest::editsKeepTheLayoutsPlaces_data() {
    QTest::addColumn<Edits>("edits");
    QTest::newRow("typed at the start") << Edits{{0, 0, "T"}, {0, 0, "a"}};
    QTest::newRow("a surrogate pair typed at the start") << Edits{{0, 0, kSmiley}};
    QTest::newRow("deleted at the start") << Edits{{0, 1, ""}, {0, 2, ""}};
    QTest::newRow("typed just before and after a cut")
        << Edits{{4095, 0, "V"}, {4098, 0, "A"}, {8190, 0, kFlag}};
    QTest::newRow("replaced across a cut") << Edits{{4090, 10, "AVAV"}};
    // Blocks are 512 characters long: the pair before an edit at a block's start is the block
    // before's.
    QTest::newRow("typed at blocks' starts")
        << Edits{{512, 0, "a"}, {1024, 0, "T"}, {1537, 0, "o"}, {2049, 0, "V"}};
    QTest::newRow("deleted at blocks' starts") << Edits{{512, 1, ""}, {1023, 1, ""}, {1534, 1, ""}};
    QTest::newRow("typed at the end") << Edits{{9000, 0, "Ta"}};
    // A letter of another script puts the line into runs the index does not know: no cuts then,
    // and exact again once it is gone.
    QTest::newRow("another script comes and goes") << Edits{{10, 0, "Ж"}, {10, 1, ""}};
}

void LineIndexTest::editsKeepTheLayoutsPlaces() {
    QFETCH(Edits, edits);
    QString text = Repeated("Ta " + kSmiley + " AV 0xff, " + kFlag, 9000);
    LineIndex index(ShapedFont());
    index.Replaced(text, 0, 0, text.size());
    QVERIFY(index.Width() > 0);
    for (const Edit& edit : edits) {
        text.replace(edit.position, edit.length, edit.inserted);
        index.Replaced(text, edit.position, edit.length, edit.inserted.size());
        CompareWithFresh(index, text, ShapedFont());
    }
    QList<qsizetype> middles;
    for (qsizetype at = text.indexOf(QStringLiteral("ff")); at >= 0;
         at = text.indexOf(QStringLiteral("ff"), at + 2))
        middles.append(at + 1);
    CompareWithLayout(index, text, ShapedFont(), middles);
}

// The layout's cuts are told only where the line is one run that the index places exactly.
void LineIndexTest::shapingCutsOfOneRunOnly() {
    QString text = Repeated(QStringLiteral("0x1F, "), 10000);
    LineIndex index(ShapedFont());
    index.Replaced(text, 0, 0, text.size());
    QCOMPARE(index.ShapingCuts(0, text.size()), (std::vector<qsizetype>{4096, 8192}));
    QCOMPARE(index.ShapingCuts(4096, 8192), std::vector<qsizetype>{});
    QCOMPARE(index.ShapingCuts(4095, 8193), (std::vector<qsizetype>{4096, 8192}));
    QCOMPARE(index.ShapingCuts(0, 4096), std::vector<qsizetype>{});
    text.insert(5000, u'\u05D0');
    index.Replaced(text, 5000, 0, 1);
    QCOMPARE(index.ShapingCuts(0, text.size()), std::vector<qsizetype>{});
}

// Right-to-left letters measured in pairs are joined or ordered by the layout, which is no
// ligature a stretch must start before: a long line of them is no reason to walk back.
void LineIndexTest::noLigatureMiddlesInRightToLeftText() {
    const QString text = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 "
                                        "\u0644\u0627 ff");
    LineIndex index(ShapedFont());
    index.Replaced(text, 0, 0, text.size());
    QList<qsizetype> middles;
    for (qsizetype position = 0; position <= text.size(); ++position) {
        if (index.IsInsideLigature(position))
            middles.append(position);
    }
    QCOMPARE(middles, QList<qsizetype>{text.size() - 1});
}

void LineIndexTest::emptyLine() {
    const QString text;
    LineIndex index(IndexFont());
    index.Replaced(text, 0, 0, 0);
    QCOMPARE(index.Width(), 0.0);
    QCOMPARE(index.X(0), 0.0);
    QCOMPARE(index.PositionAt(5), 0);
}

void LineIndexTest::newFontMeasuresAgain() {
    const QString text = MixedText(2000);
    LineIndex index(IndexFont());
    index.Replaced(text, 0, 0, text.size());
    const qreal small = index.Width();
    QFont larger = IndexFont();
    larger.setPixelSize(22);
    index.SetFont(larger);
    LineIndex fresh(larger);
    fresh.Replaced(text, 0, 0, text.size());
    QCOMPARE(index.Width(), fresh.Width());
    QVERIFY(index.Width() > 1.5 * small);
    QCOMPARE(index.X(1000), fresh.X(1000));
}

} // namespace
} // namespace bitremap

QTEST_MAIN(bitremap::LineIndexTest)

#include "line_index_test.moc"
