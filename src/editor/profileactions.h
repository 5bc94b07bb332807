// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QAction;
class QToolBar;
class VireoConfig;

namespace Ui {
class VireoConfig;
}

// File > Open Profile... and Save Profile...: reader profiles, the files vireoctl reads and
// writes, to and from the form. Nothing reaches the reader here: an opened profile only fills
// the form, and Write sends it with the usual checks. Kept apart from the window so that the
// window's slots stay as they are.
class ProfileActions : public QObject
{
public:
    ProfileActions(VireoConfig *window, Ui::VireoConfig &form);

    // Writes the settings this reader has on this link, as the form holds them, to a file the
    // user picks, 0600; the keys only when the user says so.
    void save();
    // Fills the form with the settings of a profile the user picks that this reader has.
    void open();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followToolBar();

    VireoConfig *window;
    Ui::VireoConfig &form;
    QAction *openAction;
    QAction *saveAction;
    QToolBar *toolBar;
};
