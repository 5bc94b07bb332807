// SPDX-License-Identifier: GPL-3.0-or-later

// When a reader cannot be opened because the user lacks permission on its device node, the
// "Connection failed" box names the node and points to the udev rule; other failures keep the plain
// box. CTest runs this suite through unprivileged.sh, so that file modes bind it even as root.
#include "devicepermission.h"
#include "hidemu.h"
#include "processrecords.h"
#include "ptypeer.h"
#include "settingssandbox.h"
#include "vireoconfig.h"

#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// The state of the node behind the reader's name.
enum Node { Denied, Accessible, Busy, Absent };

const char absentPort[] = "/dev/vireo-no-such-port";
const char modesIgnored[] = "File modes do not bind this process (root without a user namespace of its own)";

// True when a file without any permission cannot be read: not so for root outside a user namespace.
bool modesBind()
{
    QTemporaryDir dir;
    QFile probe(dir.filePath(QStringLiteral("probe")));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    probe.setPermissions(QFileDevice::Permissions());
    return ::access(QFile::encodeName(probe.fileName()).constData(), R_OK) != 0;
}

QString englishHint(const QString &node)
{
    return QStringLiteral("You have no permission to open %1. Install the udev rule 70-vireo.rules (see README) and "
                          "plug the reader in again.")
        .arg(node);
}

QString russianHint(const QString &node)
{
    return QString::fromUtf8("Нет прав на открытие %1. Установите правило udev 70-vireo.rules (см. README) и "
                             "подключите считыватель заново.")
        .arg(node);
}

// A start-up box as the box probe records it: critical, single OK button, the main window as parent,
// and the informative text last when there is one.
QString criticalBox(const QString &title, const QString &text, const QString &hint)
{
    QString line = QStringLiteral("box\t%1\t%2\t%3\tOk\tVireoConfig").arg(int(QMessageBox::Critical)).arg(title, text);
    if (!hint.isEmpty())
        line += QLatin1Char('\t') + hint;
    return line;
}
} // namespace

class tst_permission : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void deniedNodeIsNamed_data();
    void deniedNodeIsNamed();
    void connectionFailedBox_data();
    void connectionFailedBox();

private:
    bool bind = false;
};

void tst_permission::initTestCase()
{
    enterSettingsSandbox();
    bind = modesBind();
}

void tst_permission::init()
{
    HidEmu::reset();
}

void tst_permission::deniedNodeIsNamed_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("node");
    QTest::addColumn<QString>("serialText"); // HID: in the name; the listed record has X1, or none for "S/N"
    QTest::addColumn<bool>("bareName");      // serial: the port named without "/dev/"
    // HID: a foreign device with the same serial number, listed first on a node of its own in this
    // state; -1 for none.
    QTest::addColumn<int>("foreign");
    QTest::addColumn<bool>("named");

    QTest::newRow("serial, no permission") << "CDC-AT" << int(Denied) << "S/N" << false << -1 << true;
    QTest::newRow("serial, no permission, bare port name") << "CDC-AT" << int(Denied) << "S/N" << true << -1 << true;
    // The serial-port module reports a port locked by another program as a permission error too.
    QTest::newRow("serial, busy") << "CDC-AT" << int(Busy) << "S/N" << false << -1 << false;
    QTest::newRow("serial, absent") << "CDC-AT" << int(Absent) << "S/N" << false << -1 << false;
    QTest::newRow("HID, no permission") << "HID" << int(Denied) << "X1" << false << -1 << true;
    QTest::newRow("HID, accessible but failing") << "HID" << int(Accessible) << "X1" << false << -1 << false;
    QTest::newRow("HID, serial number no longer listed") << "HID" << int(Absent) << "X1" << false << -1 << false;
    // Never opened, so never a question of permission.
    QTest::newRow("HID without serial number") << "HID" << int(Denied) << "S/N" << false << -1 << false;
    // The hint names the node in the name, which is the one that gets opened.
    QTest::newRow("HID, no permission, foreign device listed first")
        << "HID" << int(Denied) << "X1" << false << int(Accessible) << true;
    QTest::newRow("HID, accessible but failing, foreign device listed first without permission")
        << "HID" << int(Accessible) << "X1" << false << int(Denied) << false;
}

void tst_permission::deniedNodeIsNamed()
{
    QFETCH(QString, tag);
    QFETCH(int, node);
    QFETCH(QString, serialText);
    QFETCH(bool, bareName);
    QFETCH(int, foreign);
    QFETCH(bool, named);
    if ((node == Denied || foreign == Denied) && !bind)
        QSKIP(modesIgnored);

    PtyPeer peer;
    QVERIFY(peer.isOpen());
    QSerialPort holder;
    QTemporaryDir dir;
    QString path;
    QString location;
    if (tag == QLatin1String("CDC-AT")) {
        path = node == Absent ? QString::fromLatin1(absentPort) : peer.slavePath();
        location = bareName ? path.mid(int(qstrlen("/dev/"))) : path;
        if (node == Busy) {
            holder.setPortName(path);
            QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
        }
    } else {
        if (foreign >= 0) {
            const QString foreignPath = dir.filePath(QStringLiteral("hidraw3"));
            QFile file(foreignPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            HidEmu::addRecord(foreignPath, QStringLiteral("Other"), QStringLiteral("USB HID RFID"), serialText);
            if (foreign == Denied)
                QVERIFY(QFile::setPermissions(foreignPath, QFileDevice::Permissions()));
        }
        // A listed record without a reader behind it: opening fails whatever the node's mode.
        path = dir.filePath(QStringLiteral("hidraw7"));
        location = path;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QString listedSerial = serialText == QLatin1String("S/N") ? QString::fromLatin1("")
                                     : node == Absent                   ? QStringLiteral("OTHER")
                                                                        : serialText;
        HidEmu::addRecord(path, QStringLiteral("Quillion"), QStringLiteral("USB HID RFID"), listedSerial);
    }
    if (node == Denied)
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    const QString name = serialText + QStringLiteral(" (%1 @ %2)").arg(tag, location);

    VireoConfig window;
    QVERIFY(!window.connectDevice(name));
    QCOMPARE(deniedDeviceNode(name), named ? path : QString());
}

void tst_permission::connectionFailedBox_data()
{
    QTest::addColumn<int>("node");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hinted");

    const QString english = QStringLiteral("Vireo Config");
    const QString russian = QString::fromUtf8("Конфигуратор Vireo");
    QTest::newRow("no permission") << int(Denied) << "en" << english << "Connection failed" << true;
    QTest::newRow("no permission, Russian") << int(Denied) << "ru" << russian << QString::fromUtf8("Сбой подключения")
                                            << true;
    QTest::newRow("busy port") << int(Busy) << "en" << english << "Connection failed" << false;
    QTest::newRow("absent port") << int(Absent) << "en" << english << "Connection failed" << false;
}

// The real program started on a serial port it cannot open, with the box probe preloaded.
void tst_permission::connectionFailedBox()
{
    QFETCH(int, node);
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, hinted);
    if (node == Denied && !bind)
        QSKIP(modesIgnored);

    PtyPeer peer;
    QVERIFY(peer.isOpen());
    QSerialPort holder;
    const QString port = node == Absent ? QString::fromLatin1(absentPort) : peer.slavePath();
    if (node == Busy) {
        holder.setPortName(port);
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    }
    if (node == Denied)
        QVERIFY(QFile::setPermissions(port, QFileDevice::Permissions()));

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BOXPROBE_PRELOAD));
    env.insert(QStringLiteral("VIREO_BOXPROBE_FILE"), home.filePath(QStringLiteral("boxes.txt")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VIREOCFG_BINARY), {QStringLiteral("-l"), language, QStringLiteral("--port"), port});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);

    const QString hint = !hinted ? QString() : language == QLatin1String("ru") ? russianHint(port) : englishHint(port);
    QCOMPARE(fileLines(home.filePath(QStringLiteral("boxes.txt"))), QStringList{criticalBox(title, text, hint)});
}

QTEST_MAIN(tst_permission)
#include "tst_permission.moc"
