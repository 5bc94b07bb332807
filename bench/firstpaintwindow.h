// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A main window that marks the moment of its first paint (startmark.h) and quits:
// the end of start-up for the benchmark's reference programs.
#include "startmark.h"

#include <QCoreApplication>
#include <QMainWindow>

class FirstPaintWindow : public QMainWindow
{
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QMainWindow::paintEvent(event);
        if (painted)
            return;
        painted = true;
        writeStartMark();
        QCoreApplication::exit(0);
    }

private:
    bool painted = false;
};
