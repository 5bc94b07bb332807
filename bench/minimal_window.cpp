// The floor for any Qt Widgets program here: shows an empty 482 x 462 main window
// and quits once it has been painted the first time. With VIREO_BENCH_MARK set it
// writes that moment first (startmark.h), as the probe does for vireocfg.
#include "startmark.h"

#include <QApplication>
#include <QMainWindow>

namespace {

class MinimalWindow : public QMainWindow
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MinimalWindow window;
    window.resize(482, 462);
    window.show();
    return QApplication::exec();
}
