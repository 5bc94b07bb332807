/*
 * Checks that a newly built main window, before any connection request, reports no link.
 */
#include "vireoconfig.h"

#include <QtTest>

class tst_smoke : public QObject
{
    Q_OBJECT
private slots:
    void windowBuilds()
    {
        VireoConfig window;
        QCOMPARE(window.linkTransport(), int(VireoConfig::NoLink));
    }
};

QTEST_MAIN(tst_smoke)
#include "tst_smoke.moc"
