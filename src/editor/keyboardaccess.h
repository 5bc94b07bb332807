// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QMainWindow;

namespace Ui {
class VireoConfig;
}

// The window's shortcut keys: F5 reads (the standard key to refresh), Ctrl+Shift+W writes
// (Ctrl+W closes windows elsewhere), Ctrl+Shift+U starts the upgrade, and F10 opens the menu bar.
// The visible texts stay as they are; the menus show the keys beside them.
void addKeyboardAccess(QMainWindow *window, Ui::VireoConfig &form);
