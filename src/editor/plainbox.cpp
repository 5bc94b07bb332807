// SPDX-License-Identifier: GPL-3.0-or-later
#include "plainbox.h"

// Shows a modal box and returns only once the user has closed it.
void showPlainBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
