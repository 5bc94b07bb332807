// SPDX-License-Identifier: GPL-3.0-or-later
// vireoctl's own state folder (the record of uncommitted readers, the readers' claims): private
// whatever the run did, never reached through a link, safe for any serial number, and for root
// only where root alone has a say.

#include "ctlharness.h"
#include "statefolder.h"

#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The users root hands a folder to in the tests: nobody, as on every Debian system.
constexpr uid_t nobodyUid = 65534;

} // namespace

class tst_ctlstate : public QObject, protected CtlHarness
{
    Q_OBJECT

    QString stateFolder() const { return path(QStringLiteral("state/vireoctl")); }

private slots:
    void init() { QVERIFY(begin()); }
    void cleanup() { end(); }

    // Claims are named safely for any serial number, and the folders are 0700 after any run,
    // one that only took a claim (a dry run, an unchanged write) included.
    void claimsForAnySerial_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("result");

        QTest::newRow("write") << QStringList{"--all"} << "CHANGED";
        QTest::newRow("dry run") << QStringList{"--all", "--dry-run"} << "DIFFERS";
    }
    void claimsForAnySerial()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, result);

        const QString long43 = QString(43, QChar(0xe9));
        const QString readers = QStringLiteral(".=2.9m,..=2.9m,%1=2.9m").arg(long43);
        const QString profile = writeFile(QStringLiteral("p.json"), profileText("{'gain': 40}"));
        const Run write = ctl(QStringList{"write", profile} + arguments, readers);
        QVERIFY2(write.code == 0, write.out + write.err);
        const QMap<QString, QStringList> lines = resultLines(write.out);
        QCOMPARE(lines.size(), 3);
        for (const QString &serial : {QStringLiteral("."), QStringLiteral(".."), long43})
            QVERIFY2(lines.value(serial).value(4) == result, write.out + write.err);
        QCOMPARE(modeOf(stateFolder()), 0700);
        QCOMPARE(modeOf(stateFolder() + QStringLiteral("/claims")), 0700);
    }

    // Five runs at once write one serial reader chosen by its serial number: each waits for the
    // port (to learn which reader it is) and for the claim, then finds it written.
    void concurrentWritesToOneSerialReader()
    {
        const QString port = startSerial(QStringLiteral("2.9m"), QStringLiteral("CDC001"), {"--reply-delay", "20"});
        QVERIFY(!port.isEmpty());
        const QString profile = writeFile(QStringLiteral("p.json"), profileText("{'gain': 41}"));
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 5; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->setProcessEnvironment(environment(QString()));
            runs.back()->start(QStringLiteral(VIREOCTL_BINARY),
                               {"write", profile, "--device", "CDC001", "--port", port});
        }
        QStringList results;
        for (const std::unique_ptr<QProcess> &run : runs) {
            const Run done = collect(*run);
            QVERIFY2(done.code == 0, done.out + done.err);
            results << resultLines(done.out).value(QStringLiteral("CDC001")).value(4);
        }
        results.sort();
        QCOMPARE(results, (QStringList{"CHANGED", "UNCHANGED", "UNCHANGED", "UNCHANGED", "UNCHANGED"}));
    }

    // A state folder, or its claims folder, that is a link is refused: nothing is made or
    // changed where it points, and no reader is written.
    void linkedStateRefused_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("state folder") << "state/vireoctl";
        QTest::newRow("claims folder") << "state/vireoctl/claims";
    }
    void linkedStateRefused()
    {
        QFETCH(QString, link);

        const QString shared = path(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(shared) && ::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
        QVERIFY(QDir().mkpath(QFileInfo(path(link)).path()));
        QVERIFY(QFile::link(shared, path(link)));

        const QString profile = writeFile(QStringLiteral("p.json"), profileText("{'gain': 40}"));
        const Run write = ctl({"write", profile, "--all"}, QStringLiteral("L1=2.9m"));
        QVERIFY2(write.code == 1, write.out + write.err);
        QVERIFY2(write.out.contains("is a link or no folder"), write.out + write.err);
        QCOMPARE(modeOf(shared), 01777);
        QVERIFY(QDir(shared).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
        QVERIFY(hidLog(QStringLiteral("L1")).isEmpty());
    }

    // Root keeps its state under XDG_STATE_HOME only where nobody else could change what it
    // finds there (`su` without `-` keeps the user's); elsewhere in /var/lib. Asked in-process:
    // no run as root touches /var/lib.
    void rootTrustsOnlyItsOwnStateHome_data()
    {
        QTest::addColumn<QString>("setup"); // what the test makes of $dir/home
        QTest::addColumn<bool>("trusted");

        QTest::newRow("root's own folder") << "root" << true;
        QTest::newRow("not made yet, in root's folder") << "missing" << true;
        QTest::newRow("another user's folder") << "nobody" << false;
        QTest::newRow("in another user's folder") << "below nobody" << false;
        QTest::newRow("writable by the group") << "group-writable" << false;
        QTest::newRow("a link to root's folder") << "link" << false;
        QTest::newRow("not made yet, in a sticky shared folder") << "missing in sticky" << false;
        QTest::newRow("root's folder in a sticky shared folder") << "root in sticky" << true;
    }
    void rootTrustsOnlyItsOwnStateHome()
    {
        if (::geteuid() != 0)
            QSKIP("needs root: what root trusts is asked of root");
        QFETCH(QString, setup);
        QFETCH(bool, trusted);

        const QString base = path(QStringLiteral("base"));
        QVERIFY(QDir().mkpath(base) && ::chmod(QFile::encodeName(base).constData(), 0755) == 0);
        QString home = base + QStringLiteral("/home");
        const auto make = [](const QString &folder, mode_t mode, uid_t owner) {
            return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), mode) == 0 &&
                   ::chown(QFile::encodeName(folder).constData(), owner, owner) == 0;
        };
        if (setup == "root") {
            QVERIFY(make(home, 0755, 0));
        } else if (setup == "missing") {
            // nothing made
        } else if (setup == "nobody") {
            QVERIFY(make(home, 0755, nobodyUid));
        } else if (setup == "below nobody") {
            QVERIFY(make(home, 0755, nobodyUid));
            home += QStringLiteral("/state");
            QVERIFY(make(home, 0755, 0));
        } else if (setup == "group-writable") {
            QVERIFY(make(home, 0775, 0));
        } else if (setup == "link") {
            QVERIFY(make(base + QStringLiteral("/real"), 0755, 0));
            QVERIFY(QFile::link(base + QStringLiteral("/real"), home));
        } else if (setup == "missing in sticky" || setup == "root in sticky") {
            QVERIFY(make(home, 01777, 0));
            home += QStringLiteral("/state");
            if (setup == "root in sticky")
                QVERIFY(make(home, 0755, 0));
        }

        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(home));
        QString ignored;
        const QString chosen = stateBaseFolder(&ignored);
        qputenv("XDG_STATE_HOME", saved);
        QCOMPARE(chosen, trusted ? home : QStringLiteral("/var/lib"));
        QCOMPARE(ignored, trusted ? QString() : home);
    }
};

QTEST_GUILESS_MAIN(tst_ctlstate)
#include "tst_ctlstate.moc"
