// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QStringList>

// What a modal box showed before the catcher closed it.
struct CaughtBox
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat textFormat = Qt::AutoText;
};

// Watches the whole application for message boxes and input dialogs, records
// what they show and closes them from the event loop, so that a modal box never
// hangs a test. Message boxes are answered with `answer` when they have it, else
// with their OK button (or closed);
// an input dialog picks the item at `inputChoice`, or is cancelled when it is -1.
class BoxCatcher : public QObject
{
    Q_OBJECT

public:
    explicit BoxCatcher(QObject *parent = nullptr);
    ~BoxCatcher() override;

    QList<CaughtBox> boxes;
    // Input dialogs seen: their title, label and items.
    QString inputTitle;
    QString inputLabel;
    QStringList inputItems;
    int inputCurrent = -1;
    int inputDialogs = 0;
    int inputChoice = 0;
    // The button a message box is answered with when it has one (a question's Yes).
    QMessageBox::StandardButton answer = QMessageBox::NoButton;

    void clear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
