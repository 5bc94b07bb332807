// SPDX-License-Identifier: GPL-3.0-or-later

#include "keyboardaccess.h"

#include "ui_vireoconfig.h"

#include <QShortcut>

// Sets keys on three form actions and gives the window a shortcut that activates the menu bar's
// first entry.
void addKeyboardAccess(QMainWindow *window, Ui::VireoConfig &form)
{
    form.actionRead->setShortcut(QKeySequence(Qt::Key_F5));
    form.actionWrite->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    form.actionUpgrade->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U));
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), window);
    menuKey->setObjectName(QStringLiteral("menuBarShortcut"));
    QMenuBar *bar = form.menuBar;
    // With the bar as context, the connection ends before the captured pointer can dangle.
    QObject::connect(menuKey, &QShortcut::activated, bar, [bar] {
        if (!bar->actions().isEmpty())
            bar->setActiveAction(bar->actions().first());
    });
}
