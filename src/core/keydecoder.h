// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>

// A HID reader's keyboard output turned back into the identifiers it types: key events (Linux
// input codes) in, one card per Return, keypad Enter or pause out, read with a US layout. Shift
// counts; key repeats, releases and keys without a character are ignored. Time is the caller's:
// it ends a card by pause (endByPause()) when no key came for a while.
class KeyDecoder
{
public:
    struct Card
    {
        QString text;
        // Events were lost in the middle of it (SYN_DROPPED), or it was cut at maxCardLength:
        // the text may be wrong.
        bool incomplete = false;

        bool operator==(const Card &other) const { return text == other.text && incomplete == other.incomplete; }
    };

    // How long a reader may pause inside an identifier; a longer pause ends the card.
    static constexpr int pauseMs = 200;
    // Far beyond any identifier a reader types: a device that never ends a card is cut here.
    static constexpr int maxCardLength = 256;

    // One EV_KEY event: `value` 1 pressed, 0 released, 2 repeated.
    void key(int code, int value);
    // The kernel dropped events: the card in progress cannot be trusted.
    void dropped();
    // Ends the card in progress, if any (no key for pauseMs).
    void endByPause();
    // A card is being typed: a pause would end it.
    bool typing() const { return !m_text.isEmpty() || m_incomplete; }

    // The cards ended since the last call, oldest first.
    QList<Card> takeCards();

private:
    void finish();

    QString m_text;
    bool m_incomplete = false;
    bool m_leftShift = false;
    bool m_rightShift = false;
    QList<Card> m_cards;
};
