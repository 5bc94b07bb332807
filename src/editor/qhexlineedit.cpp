// SPDX-License-Identifier: GPL-3.0-or-later

#include "qhexlineedit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {

bool isHexText(const QString &text)
{
    const auto isHexDigit = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    };
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isHexDigit);
}

} // namespace

QHexLineEdit::QHexLineEdit(QWidget *parent) : QLineEdit(parent)
{
    // Both setters rebuild the text, so a new field starts as FFFFFFFF, eight digits for four
    // bytes.
    setByteCount(4);
    setFillByte(0xFF);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setAlignment(Qt::AlignCenter);
}

QHexLineEdit::~QHexLineEdit() = default;

// Discards whatever was typed: the text is filled anew at the new length.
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
    // Padding to two digits keeps the length right for small values: 0x0A with two bytes gives
    // 0A0A. A count of zero or less gives empty text.
    const QString pair = QStringLiteral("%1").arg(fillByte, 2, 16, QLatin1Char('0')).toUpper();
    setText(byteCount > 0 ? pair.repeated(byteCount) : QString());
}

QSize QHexLineEdit::minimumSizeHint() const
{
    QSize size = QLineEdit::minimumSizeHint();
    // The key's digits in the editor's font (a fixed-width one: every digit as wide as "0"), the
    // line edit's own margin on each side and the cursor.
    const int digitsWidth = fontMetrics().horizontalAdvance(QString(digitCount(), QLatin1Char('0')));
    constexpr int innerMargin = 2;
    const QMargins margins = textMargins();
    const int textWidth = digitsWidth + 2 * innerMargin + margins.left() + margins.right() + 1;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QSize contents(textWidth, fontMetrics().height());
    size.setWidth(qMax(size.width(), style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, this).width()));
    return size;
}

QSize QHexLineEdit::sizeHint() const
{
    return QLineEdit::sizeHint().expandedTo(minimumSizeHint());
}

QChar QHexLineEdit::fillDigit() const
{
    // Uses the low four bits: 0xFF gives 15, the digit F.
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
    // With a selection, editing starts at its first digit. Typing replaces that single digit, not
    // the whole selection, so the length stays the same.
    const int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    const int len = byteCount * 2;
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool control = mods & Qt::ControlModifier;

    // The order of the tests matters. Read-only comes first and stops every key, and movement and
    // copying come before the end-of-key test because they must work at the end too.
    if (isReadOnly()) {
        event->ignore();
    } else if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End) {
        QLineEdit::keyPressEvent(event);
    } else if (key == Qt::Key_C && control) {
        QLineEdit::keyPressEvent(event);
    } else if (key == Qt::Key_Backspace && pos > 0) {
        // Handled before the end test: with the cursor at 8 of 8 there is still digit 7 to erase.
        // The cursor then moves onto the erased digit.
        replaceAt(pos - 1, fillDigit(), pos - 1, event);
    } else if (pos >= len) {
        event->ignore();
    } else if (key == Qt::Key_Delete) {
        replaceAt(pos, fillDigit(), pos + 1, event);
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9 && (mods & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The keypad modifier is masked out so that keypad digits count, while Shift or Control
        // with a digit is refused.
        replaceAt(pos, QLatin1Char(char('0' + key - Qt::Key_0)), pos + 1, event);
    } else if (key >= Qt::Key_A && key <= Qt::Key_F && mods == Qt::NoModifier) {
        // The key code is the same for both cases of a letter, so an unshifted "a" is stored as
        // "A".
        replaceAt(pos, QLatin1Char(char('A' + key - Qt::Key_A)), pos + 1, event);
    } else if (key == Qt::Key_V && control) {
        if (pasteHex(QApplication::clipboard()->text(QClipboard::Clipboard)))
            accept(text(), event);
        else
            event->ignore();
    } else {
        event->ignore();
    }
}

// setText moves the cursor to the end, so the cursor has to be placed after it.
void QHexLineEdit::replaceAt(int pos, QChar digit, int cursor, QKeyEvent *event)
{
    QString edited = text();
    edited.replace(pos, 1, digit);
    setText(edited);
    setCursorPosition(cursor);
    accept(edited, event);
}

bool QHexLineEdit::pasteHex(const QString &pasted)
{
    const int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    const QString upper = pasted.toUpper();
    if (isReadOnly() || pos >= byteCount * 2 || !isHexText(upper))
        return false;
    // The shorter of the two lengths wins. With the cursor at 6 of 8, pasting ABCD writes only AB;
    // with three digits selected, pasting one replaces the first and leaves the other two.
    const int n =
        hasSelectedText() ? qMin(upper.length(), selectedText().length()) : qMin(byteCount * 2 - pos, upper.length());
    QString edited = text();
    edited.replace(pos, n, upper.left(n));
    setText(edited);
    return true;
}

void QHexLineEdit::pasteClipboard()
{
    if (pasteHex(QApplication::clipboard()->text(QClipboard::Clipboard)))
        emit textEdited(text());
}

void QHexLineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // actions() returns a list of its own, so removing an entry from the menu does not disturb the
    // loop.
    for (QAction *action : menu->actions()) {
        // The base wires its Paste to its own unchecked paste() by name, so only a
        // disconnect by name finds that action, in any language.
        if (disconnect(action, SIGNAL(triggered()), this, SLOT(paste())))
            connect(action, &QAction::triggered, this, &QHexLineEdit::pasteClipboard);
        else if (action->menu())
            // Where right-to-left extensions are on, a submenu inserts Unicode control characters.
            menu->removeAction(action);
    }
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool QHexLineEdit::takesDrop(const QDropEvent *event) const
{
    // Only as a copy: a move would delete from the source the digits that did not fit.
    return !isReadOnly() && (event->possibleActions() & Qt::CopyAction) && event->mimeData()->hasText() &&
           isHexText(event->mimeData()->text().toUpper());
}

void QHexLineEdit::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void QHexLineEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (!takesDrop(event)) {
        event->ignore();
        return;
    }
    // The base shows the drop caret under the pointer.
    QLineEdit::dragMoveEvent(event);
    // Set after the base call, so that copy is the action that stands.
    event->setDropAction(Qt::CopyAction);
}

void QHexLineEdit::dropEvent(QDropEvent *event)
{
    // Hide the drop caret the drag showed, as the base's own drop does.
    QDragLeaveEvent leave;
    QLineEdit::dragLeaveEvent(&leave);
    if (takesDrop(event)) {
        // The text lands where it is dropped, whatever was selected before the drag.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
#else
        setCursorPosition(cursorPositionAt(event->pos()));
#endif
        if (pasteHex(event->mimeData()->text())) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
            emit textEdited(text());
            return;
        }
    }
    event->ignore();
}

// Marks a key press as a user edit. Accepting the event keeps it from passing on to the parent
// widget.
void QHexLineEdit::accept(const QString &text, QKeyEvent *event)
{
    event->accept();
    emit textEdited(text);
}
