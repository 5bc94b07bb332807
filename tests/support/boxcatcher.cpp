// SPDX-License-Identifier: GPL-3.0-or-later

#include "boxcatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QInputDialog>
#include <QPointer>
#include <QTimer>

// Records each message box or input dialog when its Show event passes the application-wide filter,
// then queues a zero timer that answers it. The timer fires once an event loop runs, normally the
// dialog's own modal one. `answer` and `inputChoice` are copied at Show, so set them before the
// dialog opens.
BoxCatcher::BoxCatcher(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

BoxCatcher::~BoxCatcher()
{
    // qApp is null once the application is gone, so a catcher may outlive it.
    if (qApp)
        qApp->removeEventFilter(this);
}

// Keeps `answer` and `inputChoice`, so later dialogs are answered as before.
void BoxCatcher::clear()
{
    boxes.clear();
    inputTitle.clear();
    inputLabel.clear();
    inputItems.clear();
    inputCurrent = -1;
    inputDialogs = 0;
}

bool BoxCatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show)
        return false;
    if (auto *box = qobject_cast<QMessageBox *>(watched)) {
        boxes.append({box->icon(), box->windowTitle(), box->text(), box->standardButtons(), box->textFormat()});
        QPointer<QMessageBox> guard(box);
        const QMessageBox::StandardButton preferred = answer;
        QTimer::singleShot(0, box, [guard, preferred] {
            if (!guard)
                return;
            // button() gives null for a button the box lacks: Yes on an OK-only box falls through
            // to OK.
            if (QAbstractButton *chosen = preferred != QMessageBox::NoButton ? guard->button(preferred) : nullptr)
                chosen->click();
            else if (QAbstractButton *ok = guard->button(QMessageBox::Ok))
                ok->click();
            else
                guard->reject();
        });
    } else if (auto *dialog = qobject_cast<QInputDialog *>(watched)) {
        ++inputDialogs;
        inputTitle = dialog->windowTitle();
        inputLabel = dialog->labelText();
        inputItems = dialog->comboBoxItems();
        // -1 when the current text matches no item.
        inputCurrent = inputItems.indexOf(dialog->textValue());
        const int choice = inputChoice;
        QPointer<QInputDialog> guard(dialog);
        QTimer::singleShot(0, dialog, [guard, choice] {
            if (!guard)
                return;
            // With three items, 0 to 2 pick one; -1 or 3 cancels.
            if (choice < 0 || choice >= guard->comboBoxItems().size()) {
                guard->reject();
                return;
            }
            guard->setTextValue(guard->comboBoxItems().at(choice));
            guard->accept();
        });
    }
    // False lets the dialog still receive its Show event.
    return false;
}
