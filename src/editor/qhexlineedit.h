// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLineEdit>

// A card key as a fixed number of bytes in hexadecimal, edited in overwrite
// mode: the text keeps two digits per byte, typing replaces the digit under the
// cursor, erasing puts the fill digit back, and only 0-9 / A-F enter by typing,
// by Control+V, by the context menu's Paste or by a drop. setText() stays
// unrestricted for the protocol code; Write refuses a key that is not whole.
class QHexLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit QHexLineEdit(QWidget *parent = nullptr);
    ~QHexLineEdit() override;

    void setByteCount(int count);
    int digitCount() const { return 2 * byteCount; }
    void setFillByte(quint8 value);
    void resetText();

    // Wide enough for every digit of the key in the editor's font.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QChar fillDigit() const;
    // Overwrites (or appends at the end) one character, then sets the text and cursor.
    void replaceAt(int pos, QChar digit, int cursor, QKeyEvent *event);
    // The one way pasted or dropped text enters: all of it hex digits, in upper case,
    // over the selection or from the cursor, never past the key's length. Sets the
    // text and returns true, or changes nothing and returns false.
    bool pasteHex(const QString &pasted);
    void pasteClipboard();
    bool takesDrop(const QDropEvent *event) const;
    void accept(const QString &text, QKeyEvent *event);

    int byteCount = 4;
    quint8 fillByte = 0xFF;
};
