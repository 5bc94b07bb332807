// SPDX-License-Identifier: GPL-3.0-or-later

// The floor for any Qt Widgets program here: shows an empty 482 x 462 main window
// and quits once it has been painted the first time. With VIREO_BENCH_MARK set it
// writes that moment first (startmark.h), as the probe does for vireocfg.
#include "firstpaintwindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    FirstPaintWindow window;
    window.resize(482, 462);
    window.show();
    return QApplication::exec();
}
