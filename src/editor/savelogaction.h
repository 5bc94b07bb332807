// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QMenu;
class QWidget;

// Help > Save Log...: the traffic of this run (trafficlog.h) to a file the user picks. Disabled
// when the program runs without the log installed.
void addSaveLogAction(QWidget *window, QMenu *helpMenu);
