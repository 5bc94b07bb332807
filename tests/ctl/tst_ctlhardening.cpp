// SPDX-License-Identifier: GPL-3.0-or-later
// vireoctl against hostile readers, hostile files and hostile surroundings: reader text that
// means to steer a terminal, paths that are not what they seem, signals and failing streams.

#include "ctlharness.h"

#include <QtTest>

namespace {

// True when `text` holds a control character other than the line ends and column separators
// vireoctl writes itself.
bool holdsRawControl(const QByteArray &text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = uchar(c);
        return (byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f;
    });
}

} // namespace

class tst_ctlhardening : public QObject, protected CtlHarness
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(begin()); }
    void cleanup() { end(); }

    // What a serial reader says of itself reaches the output escaped and within bounds, and
    // its serial number is what follows "S/N".
    void readerText_data()
    {
        QTest::addColumn<QString>("serialLine"); // as vireo-emu takes it, with \xHH escapes
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("shownSerial");
        QTest::addColumn<QString>("selector"); // empty: the port
        QTest::addColumn<QString>("result");

        QTest::newRow("colon") << "S/N: C30" << "2.9m" << "C30" << "C30" << "OK";
        QTest::newRow("equals sign") << "S/N=C30" << "2.9m" << "C30" << "cdc:C30" << "OK";
        QTest::newRow("blank") << "S/N C30" << "2.9m" << "C30" << "C30" << "OK";
        QTest::newRow("terminal escapes") << "S/N A\\tB\\x1b]0;owned\\x07\\x7f" << "2.9m\x1b[2J\r"
                                          << "A\\tB\\x1b]0;owned\\x07\\x7f" << "" << "OK";
        QTest::newRow("65 characters") << "S/N " + QString(65, 'S') << "2.9m" << QString(64, 'S') + "..." << ""
                                       << "REFUSED";
    }
    void readerText()
    {
        QFETCH(QString, serialLine);
        QFETCH(QString, firmware);
        QFETCH(QString, shownSerial);
        QFETCH(QString, selector);
        QFETCH(QString, result);

        const QString port = startSerial(firmware, QStringLiteral("unused"), {"--serial-line", serialLine});
        QVERIFY(!port.isEmpty());
        const Run list = ctl({"list", "--port", port, "-vv"}, QString());
        QCOMPARE(list.code, 0);
        QVERIFY2(!holdsRawControl(list.out) && !holdsRawControl(list.err), list.out + list.err);
        const QStringList listed = QString::fromUtf8(list.out).trimmed().split('\t');
        QCOMPARE(listed.value(2), shownSerial);
        QVERIFY2(listed.size() == (result == "OK" ? 6 : 7), list.out);
        if (result != "OK")
            QVERIFY2(listed.last().contains("longer than 64 characters"), list.out);

        const QString profile = writeFile("p.json", profileText("{'gain': 40}"));
        const Run write = ctl({"write", profile, "--device", selector.isEmpty() ? port : selector, "--port", port, "-v"},
                              QString());
        QVERIFY2(write.code == (result == "OK" ? 0 : 1), write.out + write.err);
        QVERIFY2(!holdsRawControl(write.out) && !holdsRawControl(write.err), write.out + write.err);
        const QStringList line = QString::fromUtf8(write.out).trimmed().split('\t');
        QCOMPARE(line.size(), 7);
        QCOMPARE(line.value(0), shownSerial);
        QCOMPARE(line.value(4), result);
    }
};

QTEST_GUILESS_MAIN(tst_ctlhardening)
#include "tst_ctlhardening.moc"
