// SPDX-License-Identifier: GPL-3.0-or-later

// The decoder of a HID reader's keyboard output, from a table of key events: digits, letters
// with and without Shift, the keypad, repeats, Return, the pause and lost events.

#include "keydecoder.h"

#include <QtTest>

#include <linux/input-event-codes.h>

// Plays short scripts of key events into a KeyDecoder and compares the cards it hands out with the
// expected ones. decode_data() supplies the rows, play() turns a script into calls of key(),
// endByPause() and dropped(), and decode() collects the result with takeCards(). The cards()
// helper builds the expected list, with at most one card marked incomplete. A fresh decoder per
// row keeps Shift and half-typed text of one row out of the next.
Q_DECLARE_METATYPE(QList<KeyDecoder::Card>)

namespace {

// "a" presses and releases A, "+shift"/"-shift" press and release left Shift, "*a" repeats A,
// "enter", "kpenter", "kp7", "pause", "dropped".
void play(KeyDecoder &decoder, const QString &script)
{
    // A name missing here yields 0 from value(), so a new key name in a script needs an entry.
    const QHash<QString, int> named = {
        {"enter", KEY_ENTER},
        {"kpenter", KEY_KPENTER},
        {"shift", KEY_LEFTSHIFT},
        {"rshift", KEY_RIGHTSHIFT},
        {"kp7", KEY_KP7},
        {"kp0", KEY_KP0},
        {"kpdot", KEY_KPDOT},
        {"minus", KEY_MINUS},
        {"space", KEY_SPACE},
        {"f1", KEY_F1},
        {"1", KEY_1},
        {"2", KEY_2},
        {"3", KEY_3},
        {"4", KEY_4},
        {"0", KEY_0},
        {"a", KEY_A},
        {"b", KEY_B},
        {"f", KEY_F},
        {"e", KEY_E},
    };
    for (const QString &token : script.split(' ', Qt::SkipEmptyParts)) {
        if (token == QLatin1String("pause")) {
            decoder.endByPause();
        } else if (token == QLatin1String("dropped")) {
            decoder.dropped();
        } else if (token.startsWith('+') || token.startsWith('-')) {
            // The sign chooses the event value: 1 for a press, 0 for a release, the values Linux
            // input events use. Because a leading sign is taken this way, the minus key is spelled
            // "minus" in a script.
            decoder.key(named.value(token.mid(1)), token.startsWith('+') ? 1 : 0);
        } else if (token.startsWith('*')) {
            decoder.key(named.value(token.mid(1)), 2);
        } else {
            decoder.key(named.value(token), 1);
            decoder.key(named.value(token), 0);
        }
    }
}

QList<KeyDecoder::Card> cards(const QStringList &texts, int incompleteAt = -1)
{
    QList<KeyDecoder::Card> list;
    for (int i = 0; i < texts.size(); ++i)
        list.append({texts.at(i), i == incompleteAt});
    return list;
}

} // namespace

class tst_keydecoder : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QList<KeyDecoder::Card>>("expected");

        QTest::newRow("digits and Return") << "1 2 3 0 enter" << cards({"1230"});
        QTest::newRow("letters with and without Shift") << "a +shift b f -shift e enter" << cards({"aBFe"});
        QTest::newRow("right Shift and shifted digits") << "+rshift 1 2 -rshift 3 enter" << cards({"!@3"});
        QTest::newRow("keypad, keypad Enter") << "kp7 kp0 kpdot +shift kp7 -shift kpenter" << cards({"70.7"});
        QTest::newRow("repeats ignored") << "1 *1 *1 2 enter" << cards({"12"});
        QTest::newRow("keys without a character ignored") << "1 f1 2 enter" << cards({"12"});
        QTest::newRow("ended by the pause") << "e 1 pause" << cards({"e1"});
        QTest::newRow("two cards") << "1 enter 2 pause 3 enter" << cards({"1", "2", "3"});
        QTest::newRow("Return alone, a pause alone") << "enter pause enter" << cards({});
        QTest::newRow("a minus and a space") << "1 minus space 2 enter" << cards({"1- 2"});
        // The loss marks the card being typed and not the one after it: "123" is incomplete, "4"
        // is whole.
        QTest::newRow("events lost in a card") << "1 2 dropped 3 enter 4 enter" << cards({"123", "4"}, 0);
        QTest::newRow("lost events end Shift") << "+shift a dropped a enter" << cards({"Aa"}, 0);
        // With 40 digits beyond the maximum, the surplus must vanish up to the Return; it may not
        // spill into the next card, which is a plain "1".
        const QString endless = QStringLiteral("3 ").repeated(KeyDecoder::maxCardLength + 40);
        QTest::newRow("a card without end is cut")
            << endless + "enter 1 enter" << cards({QString(KeyDecoder::maxCardLength, '3'), "1"}, 0);
    }
    void decode()
    {
        QFETCH(QString, events);
        QFETCH(QList<KeyDecoder::Card>, expected);
        KeyDecoder decoder;
        play(decoder, events);
        const QList<KeyDecoder::Card> got = decoder.takeCards();
        QStringList shown;
        for (const KeyDecoder::Card &card : got)
            shown << card.text + (card.incomplete ? QStringLiteral("(incomplete)") : QString());
        QVERIFY2(got == expected, qPrintable(shown.join(QStringLiteral(" | "))));
        // After the last Return or pause nothing may be left half typed, and the first takeCards()
        // must have emptied the list.
        QVERIFY(!decoder.typing());
        QVERIFY(decoder.takeCards().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_keydecoder)
#include "tst_keydecoder.moc"
