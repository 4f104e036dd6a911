// SPDX-License-Identifier: MIT
// The error box's text, worked out without a window: the full stop that ends a sentence, the
// shortening of a text too long for the screen, the places where a long word may break, how
// much a box can show, and the caption taken from the program's file name.

#include "window/error_display.h"

#include <QApplication>
#include <QFontMetrics>
#include <QRect>
#include <QTest>

namespace bitremap {

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first, once, to fill its rows. The test slot then runs once per row and fetches the cells by
// column name, so the names in QFETCH must match those in addColumn.
class ErrorDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void boxTextEndsSentences_data();
    void boxTextEndsSentences();
    void breakableText_data();
    void breakableText();
    void boxCapacityFillsMostOfTheScreen();
    void applicationTitleFromExecutable_data();
    void applicationTitleFromExecutable();
};

void ErrorDisplayTest::boxTextEndsSentences_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("text");

    // A full stop is added only when the last character sorts above it: "/" (0x2F) gets one, "-"
    // (0x2D) does not. A bare literal is stored in a row as a QString, so the messages are built
    // as QByteArray to match their column.
    QTest::newRow("letter") << QByteArray("File access denied") << "File access denied.";
    QTest::newRow("quote, below the full stop") << QByteArray("'x'") << "'x'";
    QTest::newRow("digit") << QByteArray("I/O error 7") << "I/O error 7.";
    QTest::newRow("slash, just above the full stop") << QByteArray("a/") << "a/.";
    QTest::newRow("full stop") << QByteArray("Done.") << "Done.";
    QTest::newRow("hyphen, just below the full stop") << QByteArray("a-") << "a-";
    QTest::newRow("blank") << QByteArray("a ") << "a ";
    // With no last character to look at, the text stays empty instead of becoming a lone full
    // stop.
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("Cyrillic") << QByteArray("ошибка") << "ошибка.";
    QTest::newRow("long words in full") << "File " + QByteArray(100, 'b') + " gone"
                                        << "File " + QString(100, u'b') + " gone.";
    QTest::newRow("text of 400 characters in full")
        << QByteArray("ab ").repeated(133) + "." << QStringLiteral("ab ").repeated(133) + ".";
    // The message has 400 characters and the added full stop makes 401, so the stop counts towards
    // the limit. The first 200 and the last 200 are kept, and the ellipsis replaces the one blank
    // between them.
    QTest::newRow("text of 401 characters shortened")
        << QByteArray("ab ").repeated(133) + "a"
        << QStringLiteral("ab ").repeated(66) + "ab…" + QStringLiteral("ab ").repeated(66) + "a.";
}

void ErrorDisplayTest::boxTextEndsSentences() {
    QFETCH(QByteArray, message);
    QFETCH(QString, text);
    QCOMPARE(ErrorBoxText(message.toStdString(), 400), text);
}

void ErrorDisplayTest::breakableText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("breakable");

    // Between every two characters of a stretch that offers no break.
    const auto everywhere = [](const QString& stretch) {
        QString broken;
        for (const QChar c : stretch)
            broken += QString(c) + u'\u200B';
        // The loop puts a zero-width space after the last character too; that one is dropped, as
        // only places between characters count.
        broken.chop(1);
        return broken;
    };
    const QString path = QStringLiteral(
        "/home/someone/projects/embedded/firmware/display-driver/tools/bitremap-workdir/savc");
    QTest::newRow("short words") << "File access denied"
                                 << "File access denied";
    // The path is longer than 60 characters, but no stretch between its slashes is, so nothing is
    // inserted.
    QTest::newRow("a path breaks at its slashes") << path << path;
    QTest::newRow("60 digits") << QString(60, u'9') << QString(60, u'9');
    QTest::newRow("61 digits") << QString(61, u'9') << everywhere(QString(61, u'9'));
    // The slash that ends the long name belongs to its stretch, so a break also comes before it,
    // but none is inserted after it.
    QTest::newRow("a long name in a path")
        << "/tmp/" + QString(70, u'n') + "/savc"
        << "/tmp/" + everywhere(QString(70, u'n') + "/") + "savc";
    QTest::newRow("empty") << QString() << QString();
}

void ErrorDisplayTest::breakableText() {
    QFETCH(QString, text);
    QFETCH(QString, breakable);
    QCOMPARE(Breakable(text), breakable);
}

void ErrorDisplayTest::boxCapacityFillsMostOfTheScreen() {
    const QFontMetrics metrics(QApplication::font("QMessageBox"));
    const QRect screen(0, 0, 1024, 768);
    const qsizetype capacity = BoxCapacity(metrics, screen);
    QVERIFY2(capacity > 1000, qPrintable(QString::number(capacity)));
    // Same width and twice the height: the capacity has to grow with the screen.
    QVERIFY(capacity < BoxCapacity(metrics, QRect(0, 0, 1024, 1536)));
    // A screen too small for any real text still gives 80, the lower bound.
    QCOMPARE(BoxCapacity(metrics, QRect(0, 0, 10, 10)), 80);
}

void ErrorDisplayTest::applicationTitleFromExecutable_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    QTest::newRow("installed") << "/usr/bin/bitremap"
                               << "bitremap";
    QTest::newRow("capitals") << "/opt/BitRemap"
                              << "Bitremap";
    // The first character stays as it is and the rest become lower case, after the cut at the
    // first dot.
    QTest::newRow("cut at the first dot") << "/opt/BITREMAP.EXE.old"
                                          << "Bitremap";
    // The folder has to go before the cut at the dot; the other order would leave "a".
    QTest::newRow("folder with a dot") << "/home/a.b/bitremap"
                                       << "bitremap";
    QTest::newRow("no folder") << "Window_Test"
                               << "Window_test";
}

void ErrorDisplayTest::applicationTitleFromExecutable() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(path), title);
}

} // namespace bitremap

// The main function creates the QApplication before any slot runs, which the font and its metrics
// need.
QTEST_MAIN(bitremap::ErrorDisplayTest)
#include "error_display_test.moc"
