// The minimal window with the program's form in it (the same .ui, nothing else:
// no icon font, no link, no settings): shows how much of the program's start-up
// and memory the form alone takes. Quits after its first paint like
// minimal_window, writing that moment first when VIREO_BENCH_MARK is set.
#include "startmark.h"
#include "ui_vireoconfig.h"

#include <QApplication>
#include <QMainWindow>

namespace {

class FormWindow : public QMainWindow
{
public:
    FormWindow() { form.setupUi(this); }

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
    Ui::VireoConfig form;
    bool painted = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    FormWindow window;
    window.show();
    return QApplication::exec();
}
