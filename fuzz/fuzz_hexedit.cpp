// SPDX-License-Identifier: GPL-3.0-or-later

// The hex key editor's key and paste handling: a sequence of key presses (and
// the input-method and middle-button events it turns away) on an editor of any
// byte count, starting from any text, cursor and selection, with any clipboard.
// Checks that no key or paste ever puts anything but 0-9 / A-F into the text,
// shortens it, or grows it past two digits per byte.
//
// Input: [bytes] [fill] [flags] [cursor] [selection] [text size] text
//        [clipboard size] clipboard then events of two bytes [key] [modifiers]
//   bytes      byte count (value % 20)
//   flags      bit 0 read-only, bit 1 start from the given text instead of the reset one
//   cursor     cursor position; selection: length of a selection from the cursor (0: none)
//   key        index into the key table; modifiers: bit 0 Shift, 1 Control,
//              2 Alt, 3 Meta, 4 keypad

#include "fuzzapp.h"
#include "qhexlineedit.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cstdio>
#include <cstdlib>

namespace {

QHexLineEdit *editor = nullptr;

// Every key the handler tests, some it does not, and the events it turns away.
enum Special { InputMethodText = -1, MiddleClick = -2 };
const int keys[] = {
    Qt::Key_0, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7,
    Qt::Key_8, Qt::Key_9, Qt::Key_A, Qt::Key_B, Qt::Key_C, Qt::Key_D, Qt::Key_E, Qt::Key_F,
    Qt::Key_G, Qt::Key_V, Qt::Key_X, Qt::Key_Z, Qt::Key_Y, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home,
    Qt::Key_End, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Insert, Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape,
    Qt::Key_Tab, Qt::Key_PageUp, Qt::Key_Minus, Qt::Key_Up, Qt::Key_Down, Qt::Key_unknown, InputMethodText,
    MiddleClick,
};
constexpr int keyCount = int(sizeof keys / sizeof keys[0]);

struct Reader
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool atEnd() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    QString latin1(int length)
    {
        const size_t count = std::min<size_t>(size_t(length), size - std::min(at, size));
        const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data + at), int(count));
        at += count;
        return text;
    }
};

Qt::KeyboardModifiers modifiersOf(uint8_t bits)
{
    Qt::KeyboardModifiers mods;
    if (bits & 1)
        mods |= Qt::ShiftModifier;
    if (bits & 2)
        mods |= Qt::ControlModifier;
    if (bits & 4)
        mods |= Qt::AltModifier;
    if (bits & 8)
        mods |= Qt::MetaModifier;
    if (bits & 16)
        mods |= Qt::KeypadModifier;
    return mods;
}

// The text a keyboard gives with the key: a control character with Control held,
// the shifted letter with Shift.
QString keyText(int key, Qt::KeyboardModifiers mods)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        if (mods & Qt::ControlModifier)
            return QString(QChar(key - Qt::Key_A + 1));
        return QString(QChar((mods & Qt::ShiftModifier) ? key : key - Qt::Key_A + 'a'));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && !(mods & Qt::ControlModifier))
        return QString(QChar(key));
    if (key == Qt::Key_Space || key == Qt::Key_Minus)
        return QString(QChar(key));
    return QString();
}

void send(int key, Qt::KeyboardModifiers mods, const QString &commit)
{
    if (key == InputMethodText) {
        QInputMethodEvent event(QString(), {});
        event.setCommitString(commit);
        QCoreApplication::sendEvent(editor, &event);
    } else if (key == MiddleClick) {
        const QPointF at(editor->width() / 2, editor->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, Qt::MiddleButton, Qt::MiddleButton, mods);
        QCoreApplication::sendEvent(editor, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::MiddleButton, Qt::NoButton, mods);
        QCoreApplication::sendEvent(editor, &release);
    } else {
        QKeyEvent press(QEvent::KeyPress, key, mods, keyText(key, mods));
        QCoreApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, keyText(key, mods));
        QCoreApplication::sendEvent(editor, &release);
    }
}

bool isUpperHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

[[noreturn]] void fail(const char *what, const QString &before, const QString &after, int key)
{
    std::fprintf(stderr, "%s: key 0x%x turned \"%s\" into \"%s\"\n", what, key, qPrintable(before),
                 qPrintable(after));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApp::instance();
    editor = new QHexLineEdit;
    editor->resize(200, 30);
    QApplication::clipboard()->setText(QStringLiteral("0A1B"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in{data, size};
    const int byteCount = in.byte() % 20;
    const uint8_t fill = in.byte();
    const uint8_t flags = in.byte();
    const uint8_t cursor = in.byte();
    const uint8_t selection = in.byte();

    editor->setReadOnly(false);
    editor->setFillByte(fill);
    editor->setByteCount(byteCount);
    const QString given = in.latin1(in.byte());
    if (flags & 2)
        editor->setText(given);
    editor->setReadOnly(flags & 1);
    editor->setCursorPosition(cursor);
    if (selection)
        editor->setSelection(editor->cursorPosition(), selection);
    QApplication::clipboard()->setText(in.latin1(in.byte()));

    const int len = byteCount * 2;
    while (!in.atEnd()) {
        const int key = keys[in.byte() % keyCount];
        const Qt::KeyboardModifiers mods = modifiersOf(in.byte());
        const QString before = editor->text();
        send(key, mods, QStringLiteral("Z"));
        const QString after = editor->text();
        if (after.size() < before.size())
            fail("text shortened", before, after, key);
        if (after.size() > std::max<int>(before.size(), len))
            fail("text grown past its bytes", before, after, key);
        for (int i = 0; i < after.size(); ++i) {
            if ((i >= before.size() || after.at(i) != before.at(i)) && !isUpperHexDigit(after.at(i)))
                fail("not a hex digit entered", before, after, key);
        }
        if ((flags & 1) && after != before)
            fail("read-only text edited", before, after, key);
    }
    FuzzApp::settle();
    return 0;
}
