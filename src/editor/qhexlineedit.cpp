#include "qhexlineedit.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegExp>

QHexLineEdit::QHexLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setByteCount(4);
    setFillByte(0xFF);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setAlignment(Qt::AlignCenter);
}

QHexLineEdit::~QHexLineEdit() = default;

void QHexLineEdit::setByteCount(int count)
{
    byteCount = count;
    resetText();
}

void QHexLineEdit::setFillByte(quint8 value)
{
    fillByte = value;
    resetText();
}

void QHexLineEdit::resetText()
{
    const QString pair = QStringLiteral("%1").arg(fillByte, 2, 16, QLatin1Char('0')).toUpper();
    setText(byteCount > 0 ? pair.repeated(byteCount) : QString());
}

QChar QHexLineEdit::fillDigit() const
{
    return QStringLiteral("0123456789ABCDEF").at(fillByte & 0x0F);
}

bool QHexLineEdit::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery:
        // No input method may compose text into a key.
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // The middle button would paste the selection clipboard unchecked.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton)
            return false;
        break;
    default:
        break;
    }
    return QLineEdit::event(event);
}

void QHexLineEdit::keyPressEvent(QKeyEvent *event)
{
    const int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    const int len = byteCount * 2;
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool control = mods & Qt::ControlModifier;

    if (isReadOnly()) {
        event->ignore();
    } else if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End) {
        QLineEdit::keyPressEvent(event);
    } else if (key == Qt::Key_C && control) {
        QLineEdit::keyPressEvent(event);
    } else if (key == Qt::Key_Backspace && pos > 0) {
        replaceAt(pos - 1, fillDigit(), pos - 1, event);
    } else if (pos >= len) {
        event->ignore();
    } else if (key == Qt::Key_Delete) {
        replaceAt(pos, fillDigit(), pos + 1, event);
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9 && (mods & ~Qt::KeypadModifier) == Qt::NoModifier) {
        replaceAt(pos, QLatin1Char(char('0' + key - Qt::Key_0)), pos + 1, event);
    } else if (key >= Qt::Key_A && key <= Qt::Key_F && mods == Qt::NoModifier) {
        replaceAt(pos, QLatin1Char(char('A' + key - Qt::Key_A)), pos + 1, event);
    } else if (key == Qt::Key_V && control) {
        pasteHex(pos, event);
    } else {
        event->ignore();
    }
}

void QHexLineEdit::replaceAt(int pos, QChar digit, int cursor, QKeyEvent *event)
{
    QString edited = text();
    edited.replace(pos, 1, digit);
    setText(edited);
    setCursorPosition(cursor);
    accept(edited, event);
}

void QHexLineEdit::pasteHex(int pos, QKeyEvent *event)
{
    const QString pasted = QApplication::clipboard()->text(QClipboard::Clipboard).toUpper();
    if (pasted.isEmpty() || !QRegExp(QStringLiteral("[A-Fa-f0-9]+")).exactMatch(pasted)) {
        event->ignore();
        return;
    }
    const int n =
        hasSelectedText() ? qMin(pasted.length(), selectedText().length()) : qMin(byteCount * 2 - pos, pasted.length());
    QString edited = text();
    edited.replace(pos, n, pasted.left(n));
    setText(edited);
    accept(edited, event);
}

void QHexLineEdit::accept(const QString &text, QKeyEvent *event)
{
    event->accept();
    emit textEdited(text);
}
