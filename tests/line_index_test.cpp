// SPDX-License-Identifier: MIT
// The index of a long line's x positions after edits: every position, the width and the
// position at each x are what a fresh index of the same text gives, for edits at the start, in
// the middle and at the end, across the edges of blocks, ones that grow a block until it splits
// and ones that empty blocks; and a fresh index adds up exactly the font's own advances, also
// in a line long enough to be summed by several threads.

#include "line_field/internal/line_index.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QTest>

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

// Compares index with a fresh index of text at every position and at x values between and on
// the characters' edges.
void CompareWithFresh(const LineIndex& index, const QString& text) {
    LineIndex fresh(IndexFont());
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

class LineIndexTest : public QObject {
    Q_OBJECT

private slots:
    void editsGiveWhatAFreshIndexGives_data();
    void editsGiveWhatAFreshIndexGives();
    void freshIndexAddsTheFontsAdvances();
    void longLineAddsTheFontsAdvances_data();
    void longLineAddsTheFontsAdvances();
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
