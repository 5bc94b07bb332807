// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>

// A message box with one OK button whose text is shown as it is, never as rich text: the boxes
// that quote a file, its contents or a reader's answer use it, so markup in them stays visible
// text.
void showPlainBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text);
