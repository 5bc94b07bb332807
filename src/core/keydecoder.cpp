// SPDX-License-Identifier: GPL-3.0-or-later

// The US layout of the keys a reader types: a row per key code, with its character and its
// character with Shift.

#include "keydecoder.h"

#include <linux/input-event-codes.h>

namespace {

// Turns key codes and their press or release values into card texts. key() tracks Shift, looks
// other presses up in the table and appends the character; Enter or endByPause() closes the text
// through finish(), which queues it until takeCards() collects it. Lost events and overlong texts
// only mark the card as incomplete, so it is still handed out.
struct KeyRow
{
    int code;
    char plain;
    char shifted;
};

constexpr KeyRow layout[] = {
    {KEY_1, '1', '!'},
    {KEY_2, '2', '@'},
    {KEY_3, '3', '#'},
    {KEY_4, '4', '$'},
    {KEY_5, '5', '%'},
    {KEY_6, '6', '^'},
    {KEY_7, '7', '&'},
    {KEY_8, '8', '*'},
    {KEY_9, '9', '('},
    {KEY_0, '0', ')'},
    {KEY_MINUS, '-', '_'},
    {KEY_EQUAL, '=', '+'},
    {KEY_Q, 'q', 'Q'},
    {KEY_W, 'w', 'W'},
    {KEY_E, 'e', 'E'},
    {KEY_R, 'r', 'R'},
    {KEY_T, 't', 'T'},
    {KEY_Y, 'y', 'Y'},
    {KEY_U, 'u', 'U'},
    {KEY_I, 'i', 'I'},
    {KEY_O, 'o', 'O'},
    {KEY_P, 'p', 'P'},
    {KEY_LEFTBRACE, '[', '{'},
    {KEY_RIGHTBRACE, ']', '}'},
    {KEY_A, 'a', 'A'},
    {KEY_S, 's', 'S'},
    {KEY_D, 'd', 'D'},
    {KEY_F, 'f', 'F'},
    {KEY_G, 'g', 'G'},
    {KEY_H, 'h', 'H'},
    {KEY_J, 'j', 'J'},
    {KEY_K, 'k', 'K'},
    {KEY_L, 'l', 'L'},
    {KEY_SEMICOLON, ';', ':'},
    {KEY_APOSTROPHE, '\'', '"'},
    {KEY_GRAVE, '`', '~'},
    {KEY_BACKSLASH, '\\', '|'},
    {KEY_Z, 'z', 'Z'},
    {KEY_X, 'x', 'X'},
    {KEY_C, 'c', 'C'},
    {KEY_V, 'v', 'V'},
    {KEY_B, 'b', 'B'},
    {KEY_N, 'n', 'N'},
    {KEY_M, 'm', 'M'},
    {KEY_COMMA, ',', '<'},
    {KEY_DOT, '.', '>'},
    {KEY_SLASH, '/', '?'},
    {KEY_SPACE, ' ', ' '},
    {KEY_TAB, '\t', '\t'},
    // The keypad types the same whatever Shift says.
    {KEY_KP0, '0', '0'},
    {KEY_KP1, '1', '1'},
    {KEY_KP2, '2', '2'},
    {KEY_KP3, '3', '3'},
    {KEY_KP4, '4', '4'},
    {KEY_KP5, '5', '5'},
    {KEY_KP6, '6', '6'},
    {KEY_KP7, '7', '7'},
    {KEY_KP8, '8', '8'},
    {KEY_KP9, '9', '9'},
    {KEY_KPDOT, '.', '.'},
    {KEY_KPMINUS, '-', '-'},
    {KEY_KPPLUS, '+', '+'},
    {KEY_KPASTERISK, '*', '*'},
    {KEY_KPSLASH, '/', '/'},
};

constexpr int pressed = 1;
constexpr int released = 0;

} // namespace

void KeyDecoder::key(int code, int value)
{
    if (code == KEY_LEFTSHIFT || code == KEY_RIGHTSHIFT) {
        // An autorepeat of Shift has the value 2 and leaves the state as it is. The two keys are
        // tracked apart, so releasing one while the other is held keeps Shift on.
        if (value == pressed || value == released)
            (code == KEY_LEFTSHIFT ? m_leftShift : m_rightShift) = value == pressed;
        return;
    }
    // A held key repeats by itself; a reader presses each key once.
    if (value != pressed)
        return;
    if (code == KEY_ENTER || code == KEY_KPENTER) {
        finish();
        return;
    }
    const bool shift = m_leftShift || m_rightShift;
    // A code without a row falls through the loop and is ignored, neither adding a character nor
    // marking the card.
    for (const KeyRow &row : layout) {
        if (row.code == code) {
            // At maxCardLength the text stops growing: further characters are discarded, but the
            // card is flagged so that a cut text can be told from a whole one.
            if (m_text.size() < maxCardLength)
                m_text += QLatin1Char(shift ? row.shifted : row.plain);
            else
                m_incomplete = true;
            return;
        }
    }
}

void KeyDecoder::dropped()
{
    // Shift may have been released among the lost events.
    m_leftShift = m_rightShift = false;
    // The mark stays until finish(), so characters typed after the loss still belong to an
    // incomplete card.
    m_incomplete = true;
}

void KeyDecoder::endByPause()
{
    finish();
}

void KeyDecoder::finish()
{
    // With nothing typed no card is queued, but the mark is cleared all the same. Shift is left
    // alone, as it may be held across cards.
    if (typing())
        m_cards.append(Card{m_text, m_incomplete});
    m_text.clear();
    m_incomplete = false;
}

QList<KeyDecoder::Card> KeyDecoder::takeCards()
{
    QList<Card> cards;
    // The swap empties the queue in the same step, so each card is handed out once.
    cards.swap(m_cards);
    return cards;
}
