// SPDX-License-Identifier: GPL-3.0-or-later

// The minimal window with the program's form in it (the same .ui, nothing else:
// no icon font, no link, no settings): shows how much of the program's start-up
// and memory the form alone takes. Quits after its first paint like
// minimal_window, writing that moment first when VIREO_BENCH_MARK is set.
#include "firstpaintwindow.h"
#include "ui_vireoconfig.h"

#include <QApplication>

namespace {

class FormWindow : public FirstPaintWindow
{
public:
    FormWindow() { form.setupUi(this); }

private:
    Ui::VireoConfig form;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    FormWindow window;
    window.show();
    return QApplication::exec();
}
