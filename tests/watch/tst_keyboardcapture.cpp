// SPDX-License-Identifier: GPL-3.0-or-later
// A HID reader's keyboard output taken on a umockdev bed: the reader's USB device has a keyboard
// whose event node answers libevdev's ioctls (the bed's handler counts the grab and can refuse
// it), and the test types on it as the kernel would deliver the keys. Runs under umockdev-wrapper.

#include "fakereaderbed.h"
#include "keyboardcapture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <linux/input-event-codes.h>

namespace {

constexpr int waitMs = 5000;

// Each key pressed and released.
QList<QPair<int, int>> keystrokes(std::initializer_list<int> codes)
{
    QList<QPair<int, int>> events;
    for (int code : codes)
        events << qMakePair(code, 1) << qMakePair(code, 0);
    return events;
}

} // namespace

class tst_keyboardcapture : public QObject
{
    Q_OBJECT

    QTemporaryDir bedFolder{QStringLiteral("/tmp/vireo-keyboard-XXXXXX")};
    std::unique_ptr<FakeReaderBed> bed;
    int reader = -1;
    int keyboard = -1;

private slots:
    void initTestCase()
    {
        QVERIFY2(FakeReaderBed::inMockEnvironment(), "run this test under umockdev-wrapper");
        QVERIFY2(bedFolder.isValid(), qPrintable(bedFolder.errorString()));
        qputenv("TMPDIR", QFile::encodeName(bedFolder.path()));
    }
    void init()
    {
        bed = std::make_unique<FakeReaderBed>();
        reader = bed->addReader(FakeReader::hid(QStringLiteral("K1")));
        QVERIFY2(reader >= 0, qPrintable(bed->errorString()));
        keyboard = bed->addKeyboard(reader);
        QVERIFY2(keyboard >= 0, qPrintable(bed->errorString()));
    }
    void cleanup() { bed.reset(); }

    // The reader's own keyboard, found from its hidraw node; another vendor's is not it, nor
    // one plugged in below the reader's USB device (a hub with the reader's ids).
    void findsTheReadersKeyboard()
    {
        QVERIFY(bed->addKeyboard(-1) >= 0);
        QVERIFY2(bed->addKeyboardBelow(reader) >= 0, qPrintable(bed->errorString()));
        QCOMPARE(KeyboardCapture::keyboardOf(bed->location(reader)), bed->keyboardNode(keyboard));
    }
    void keyboardBelowTheReaderIsNotItsOwn()
    {
        const int other = bed->addReader(FakeReader::hid(QStringLiteral("K2")));
        QVERIFY2(other >= 0, qPrintable(bed->errorString()));
        QVERIFY2(bed->addKeyboardBelow(other) >= 0, qPrintable(bed->errorString()));
        QCOMPARE(KeyboardCapture::keyboardOf(bed->location(other)), QString());
    }

    // A card with Return, one ended by the pause; the keyboard grabbed while capturing, and
    // released at the end.
    void cardsByReturnAndByPause()
    {
        KeyboardCapture capture;
        QSignalSpy cards(&capture, &KeyboardCapture::cardScanned);
        QVERIFY2(capture.start(bed->location(reader)), qPrintable(capture.errorString()));
        QCOMPARE(bed->grabsHeld(keyboard), 1);
        QVERIFY(bed->type(keyboard, keystrokes({KEY_1, KEY_2, KEY_LEFTSHIFT, KEY_A, KEY_ENTER})));
        QTRY_COMPARE_WITH_TIMEOUT(cards.size(), 1, waitMs);
        QCOMPARE(cards.at(0), (QVariantList{QStringLiteral("12a"), false}));
        // Shift held around a key, then no Return: the pause ends the card.
        QVERIFY(bed->type(keyboard, {{KEY_LEFTSHIFT, 1}, {KEY_B, 1}, {KEY_B, 0}, {KEY_LEFTSHIFT, 0}}));
        QVERIFY(bed->type(keyboard, keystrokes({KEY_KP4, KEY_KP2})));
        QTRY_COMPARE_WITH_TIMEOUT(cards.size(), 2, waitMs);
        QCOMPARE(cards.at(1), (QVariantList{QStringLiteral("B42"), false}));
        capture.stop();
        QCOMPARE(bed->grabsHeld(keyboard), 0);
    }

    // Keys of another keyboard are no card, and that keyboard is never grabbed.
    void decoyKeyboardLeftAlone()
    {
        const int decoy = bed->addKeyboard(-1);
        QVERIFY(decoy >= 0);
        KeyboardCapture capture;
        QSignalSpy cards(&capture, &KeyboardCapture::cardScanned);
        QVERIFY2(capture.start(bed->location(reader)), qPrintable(capture.errorString()));
        QVERIFY(bed->type(decoy, keystrokes({KEY_9, KEY_ENTER})));
        QVERIFY(bed->type(keyboard, keystrokes({KEY_7, KEY_ENTER})));
        QTRY_COMPARE_WITH_TIMEOUT(cards.size(), 1, waitMs);
        QCOMPARE(cards.at(0).at(0).toString(), QStringLiteral("7"));
        QCOMPARE(bed->grabsTaken(decoy), 0);
    }

    // Another program holds the grab: refused with a message that says so.
    void grabRefused()
    {
        bed->refuseGrabs(keyboard);
        KeyboardCapture capture;
        QVERIFY(!capture.start(bed->location(reader)));
        QVERIFY2(capture.errorString().contains(QLatin1String("grabbed by another program")),
                 qPrintable(capture.errorString()));
        QVERIFY(!capture.isCapturing());
    }

    // A key held when capturing starts: the grab waits for its release, so that it sticks nowhere.
    void grabWaitsForHeldKey()
    {
        bed->holdKey(keyboard, KEY_A);
        KeyboardCapture capture;
        QVERIFY2(capture.start(bed->location(reader)), qPrintable(capture.errorString()));
        QCOMPARE(bed->grabsHeld(keyboard), 0);
        QVERIFY(bed->type(keyboard, {{KEY_A, 0}}));
        QTRY_COMPARE_WITH_TIMEOUT(bed->grabsHeld(keyboard), 1, waitMs);
    }

    // Lost events mark the card incomplete; the next one is whole again.
    void droppedEventsMarkTheCard()
    {
        KeyboardCapture capture;
        QSignalSpy cards(&capture, &KeyboardCapture::cardScanned);
        QVERIFY2(capture.start(bed->location(reader)), qPrintable(capture.errorString()));
        QVERIFY(bed->type(keyboard, keystrokes({KEY_1})));
        QTRY_VERIFY_WITH_TIMEOUT(capture.typing(), waitMs);
        // The kernel drops what is queued after the loss: the next keys come once it is taken.
        QVERIFY(bed->dropEvents(keyboard));
        QTRY_COMPARE_WITH_TIMEOUT(capture.lossesSeen(), 1, waitMs);
        QVERIFY(bed->type(keyboard, keystrokes({KEY_2, KEY_ENTER, KEY_3, KEY_ENTER})));
        QTRY_COMPARE_WITH_TIMEOUT(cards.size(), 2, waitMs);
        QCOMPARE(cards.at(0), (QVariantList{QStringLiteral("12"), true}));
        QCOMPARE(cards.at(1), (QVariantList{QStringLiteral("3"), false}));
    }

    // Unplugged in the middle of a card: what was typed is marked incomplete, then the failure.
    void unpluggedMidCard()
    {
        KeyboardCapture capture;
        QSignalSpy cards(&capture, &KeyboardCapture::cardScanned);
        QSignalSpy failed(&capture, &KeyboardCapture::failed);
        QVERIFY2(capture.start(bed->location(reader)), qPrintable(capture.errorString()));
        QVERIFY(bed->type(keyboard, keystrokes({KEY_1, KEY_2})));
        QTRY_VERIFY_WITH_TIMEOUT(capture.typing(), waitMs);
        bed->unplugKeyboard(keyboard);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, waitMs);
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards.at(0), (QVariantList{QStringLiteral("12"), true}));
        QVERIFY(!capture.isCapturing());
    }
};

QTEST_GUILESS_MAIN(tst_keyboardcapture)
#include "tst_keyboardcapture.moc"
