#pragma once

#include <QLineEdit>

// A card key as a fixed number of bytes in hexadecimal, edited in overwrite
// mode: the text keeps two digits per byte, typing replaces the digit under the
// cursor, erasing puts the fill digit back, and only 0-9 / A-F enter by typing
// or by Control+V. setText() stays unrestricted for the protocol code.
class QHexLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit QHexLineEdit(QWidget *parent = nullptr);
    ~QHexLineEdit() override;

    void setByteCount(int count);
    void setFillByte(quint8 value);
    void resetText();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QChar fillDigit() const;
    // Overwrites (or appends at the end) one character, then sets the text and cursor.
    void replaceAt(int pos, QChar digit, int cursor, QKeyEvent *event);
    void pasteHex(int pos, QKeyEvent *event);
    void accept(const QString &text, QKeyEvent *event);

    int byteCount = 4;
    quint8 fillByte = 0xFF;
};
