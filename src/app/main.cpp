#include "vireoconfig.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    VireoConfig window;
    return window.listDevices().isEmpty() ? 1 : 0;
}
