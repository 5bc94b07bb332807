// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSettings;

// Holds back the write that a QSettings object makes by itself after a change, for a
// while or until the hold ends, whichever comes first: what start-up stores then reaches
// the disk once the window is up rather than on the way to it (the write syncs the file
// and its lock to the disk). The values are visible to every QSettings of the process
// meanwhile, and the object still writes them when it goes.
class SettingsWriteBehind : public QObject
{
public:
    SettingsWriteBehind(QSettings *settings, int delayMs);
    ~SettingsWriteBehind() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void release();

    QSettings *held;
};
