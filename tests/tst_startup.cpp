// SPDX-License-Identifier: GPL-3.0-or-later

// Start-up as a user meets it: the real program as a process, with the box probe preloaded so that
// its message boxes are recorded and answered instead of waiting for a click.
#include "processrecords.h"
#include "ptypeer.h"

#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A critical box of start-up as the box probe records it: single OK button, the main window as parent.
QString criticalBox(const QString &text, const QString &title = QStringLiteral("Vireo Config"))
{
    return QStringLiteral("box\t%1\t%2\t%3\tOk\tVireoConfig").arg(int(QMessageBox::Critical)).arg(title, text);
}

// One run of the program in its own settings store.
class ProgramRun
{
public:
    ProgramRun()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BOXPROBE_PRELOAD));
        env.insert(QStringLiteral("VIREO_BOXPROBE_FILE"), home.filePath(QStringLiteral("boxes.txt")));
        env.insert(QStringLiteral("VIREO_BOXPROBE_LANGUAGE_LOG"), home.filePath(QStringLiteral("language.txt")));
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(VIREOCFG_BINARY));
    }

    void setEnv(const QString &name, const QString &value)
    {
        QProcessEnvironment env = process.processEnvironment();
        env.insert(name, value);
        process.setProcessEnvironment(env);
    }

    void unsetEnv(const QString &name)
    {
        QProcessEnvironment env = process.processEnvironment();
        env.remove(name);
        process.setProcessEnvironment(env);
    }

    // Readers behind the hidapi stand-in, as VIREO_EMU_HID gives them ("ABC123=2.9m,=2.9m").
    void attachHidReaders(const QString &readers)
    {
        setEnv(QStringLiteral("LD_PRELOAD"), QStringLiteral(BOXPROBE_PRELOAD ":" HIDAPI_EMU_PRELOAD));
        setEnv(QStringLiteral("VIREO_EMU_HID"), readers);
        setEnv(QStringLiteral("VIREO_EMU_HID_LOG"), home.filePath(QStringLiteral("hid.log")));
    }

    // Serial numbers of the readers that received reports, in order of first report.
    QStringList hidReadersWrittenTo() const
    {
        QStringList serials;
        for (const QString &line : fileLines(home.filePath(QStringLiteral("hid.log")))) {
            const QString serial = line.section(QLatin1Char(' '), 0, 0);
            if (!serials.contains(serial))
                serials.append(serial);
        }
        return serials;
    }

    void start(const QStringList &arguments)
    {
        process.setArguments(arguments);
        process.start();
    }

    // Runs the program to its end; false when it did not end by itself.
    bool run(const QStringList &arguments)
    {
        start(arguments);
        return finish();
    }

    bool finish()
    {
        if (!process.waitForFinished(60000))
            return false;
        output = QString::fromLocal8Bit(process.readAllStandardOutput());
        errors = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit;
    }

    int exitCode() const { return process.exitCode(); }

    // The boxes the program showed, one line each (see preload_boxprobe.cpp).
    QStringList boxes() const { return lines(QStringLiteral("boxes.txt")); }

    // One line per translator installed or removed, with the top-level widgets alive then.
    QStringList languageChanges() const { return lines(QStringLiteral("language.txt")); }

    QStringList lines(const QString &name) const { return fileLines(home.filePath(name)); }

    QString settingsFile() const { return home.filePath(QStringLiteral("config/quillion.example/VireoCfg.conf")); }
    QVariant storedLanguage() const { return QSettings(settingsFile(), QSettings::IniFormat).value("UI/Language"); }
    void storeLanguage(const QString &language)
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue("UI/Language", language);
    }

    QTemporaryDir home;
    QProcess process;
    QString output;
    QString errors;
};
} // namespace

class tst_startup : public QObject
{
    Q_OBJECT

private slots:
    void helpListsOptionsInOrder();
    void versionOption();
    void textOptionsNeedNoDisplay_data();
    void textOptionsNeedNoDisplay();
    void commandLineErrors_data();
    void commandLineErrors();
    void uiLanguage_data();
    void uiLanguage();
    void noReader();
    void oneHidReaderConnectsAtOnce();
    void severalReadersOfferChoice_data();
    void severalReadersOfferChoice();
    void hidReaderWithoutSerialFails();
    void portConnects();
    void portMissing();
    void russianStartup_data();
    void russianStartup();
    void applicationIcon();
};

void tst_startup::helpListsOptionsInOrder()
{
    ProgramRun program;
    QVERIFY(program.run({QStringLiteral("--help")}));
    QCOMPARE(program.exitCode(), 0);

    const QStringList options = {"-v, --version", "-h, --help", "--force-dark", "-l, --lang <lang>", "--port <port>"};
    int previous = -1;
    for (const QString &option : options) {
        const int at = program.output.indexOf(option);
        QVERIFY2(at > previous, qPrintable(option + QStringLiteral(" out of place in:\n") + program.output));
        previous = at;
    }
    QVERIFY(program.output.contains(QStringLiteral("Force the application to use the dark theme.")));
    QVERIFY(program.output.contains(QStringLiteral("Set UI language to <lang>.")));
    QVERIFY(program.output.contains(QStringLiteral("Connect to the reader on serial port <port>")));
    QVERIFY(program.boxes().isEmpty());
}

void tst_startup::versionOption()
{
    ProgramRun program;
    QVERIFY(program.run({QStringLiteral("--version")}));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.output.trimmed(), QStringLiteral("VireoCfg 1.4.0"));
    // Help and version end the program before the UI language is settled.
    QVERIFY(!QFile::exists(program.settingsFile()));
}

void tst_startup::textOptionsNeedNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("printed");

    QTest::newRow("--help") << QStringList{"--help"} << "--port <port>";
    QTest::newRow("-h after another option") << QStringList{"--force-dark", "-h"} << "--port <port>";
    QTest::newRow("--help-all") << QStringList{"--help-all"} << "--port <port>";
    QTest::newRow("--version") << QStringList{"--version"} << "VireoCfg 1.4.0";
    QTest::newRow("-v") << QStringList{"-v"} << "VireoCfg 1.4.0";
}

// As over SSH: no display of any kind and no platform chosen.
void tst_startup::textOptionsNeedNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, printed);

    ProgramRun program;
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        program.unsetEnv(QString::fromLatin1(name));
    QVERIFY(program.run(arguments));
    QVERIFY2(program.exitCode() == 0, qPrintable(program.errors));
    QVERIFY2(program.output.contains(printed), qPrintable(program.output));
}

void tst_startup::commandLineErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'.";
    QTest::newRow("lang without value") << QStringList{"--lang"} << "Missing value after '--lang'.";
    QTest::newRow("port without value") << QStringList{"--port"} << "Missing value after '--port'.";
}

void tst_startup::commandLineErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    ProgramRun program;
    QVERIFY(program.run(arguments));
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(program.errors.contains(message), qPrintable(program.errors));
    QVERIFY(program.boxes().isEmpty());
}

void tst_startup::uiLanguage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored before the start
    QTest::addColumn<QString>("expected");

    // The system locale of these runs is de_DE.
    QTest::newRow("first start") << QStringList{} << QVariant() << "de_DE";
    QTest::newRow("stored empty") << QStringList{} << QVariant("") << "de_DE";
    QTest::newRow("stored en kept") << QStringList{} << QVariant("en") << "en";
    QTest::newRow("-l ru") << QStringList{"-l", "ru"} << QVariant() << "ru";
    QTest::newRow("--lang ru") << QStringList{"--lang", "ru"} << QVariant() << "ru";
    QTest::newRow("--lang=ru_RU over stored en") << QStringList{"--lang=ru_RU"} << QVariant("en") << "ru_RU";
    QTest::newRow("--lang empty") << QStringList{"--lang", ""} << QVariant("en") << "";
}

void tst_startup::uiLanguage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);

    ProgramRun program;
    program.setEnv(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    if (stored.isValid())
        program.storeLanguage(stored.toString());
    QVERIFY(program.run(arguments));
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.storedLanguage().toString(), expected);
    // The value holds for the next start without the option.
    QVERIFY(program.run({}));
    QCOMPARE(program.storedLanguage().toString(), expected.isEmpty() ? QStringLiteral("de_DE") : expected);
}

void tst_startup::noReader()
{
    // Nothing here has a reader: the real hidapi finds no hidraw node and no serial port has the reader's ids.
    ProgramRun program;
    QVERIFY(program.run({}));
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.boxes(), QStringList{criticalBox("No connected devices")});
}

void tst_startup::oneHidReaderConnectsAtOnce()
{
    ProgramRun program;
    program.attachHidReaders(QStringLiteral("ABC123=2.9m"));
    program.start({});

    QTRY_COMPARE_WITH_TIMEOUT(program.hidReadersWrittenTo(), QStringList{"ABC123"}, 30000);
    QCOMPARE(program.process.state(), QProcess::Running);
    QVERIFY(program.boxes().isEmpty());
    program.process.kill();
    program.finish();
}

void tst_startup::severalReadersOfferChoice_data()
{
    QTest::addColumn<QString>("choice"); // the item index the user picks; empty: Cancel
    QTest::addColumn<QString>("connectedSerial");

    QTest::newRow("cancel") << ""
                            << "";
    QTest::newRow("first") << "0"
                           << "ABC123";
    QTest::newRow("second") << "1"
                            << "XYZ";
}

void tst_startup::severalReadersOfferChoice()
{
    QFETCH(QString, choice);
    QFETCH(QString, connectedSerial);

    ProgramRun program;
    program.attachHidReaders(QStringLiteral("ABC123=2.9m,XYZ=1.4F"));
    if (!choice.isEmpty())
        program.setEnv(QStringLiteral("VIREO_BOXPROBE_CHOICE"), choice);
    program.start({});

    const QString offer = QStringLiteral("input\tVireo Config\tSelect device:\t"
                                         "ABC123 (HID @ /dev/hidraw0)|XYZ (HID @ /dev/hidraw1)\t0\tfixed\tVireoConfig");
    if (connectedSerial.isEmpty()) {
        // Cancel ends the program without a further box.
        QVERIFY(program.finish());
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(program.boxes(), QStringList{offer});
        QVERIFY(program.hidReadersWrittenTo().isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(program.hidReadersWrittenTo(), QStringList{connectedSerial}, 30000);
    QCOMPARE(program.boxes(), QStringList{offer});
    QCOMPARE(program.process.state(), QProcess::Running);
    program.process.kill();
    program.finish();
}

void tst_startup::hidReaderWithoutSerialFails()
{
    // Listed as "S/N (HID @ /dev/hidraw0)", which cannot be opened: a HID reader is found by its serial.
    ProgramRun program;
    program.attachHidReaders(QStringLiteral("=2.9m"));
    QVERIFY(program.run({}));
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.boxes(), QStringList{criticalBox("Connection failed")});
    QVERIFY(program.hidReadersWrittenTo().isEmpty());
}

void tst_startup::portConnects()
{
    PtyPeer reader;
    QVERIFY(reader.isOpen());
    ProgramRun program;
    program.start({QStringLiteral("--port"), reader.slavePath()});

    // Discovery is skipped: the program opens the port at once and greets the reader.
    QTRY_VERIFY_WITH_TIMEOUT(reader.received().startsWith("ATH\r"), 30000);
    QVERIFY(program.boxes().isEmpty());
    QCOMPARE(program.process.state(), QProcess::Running);

    // Unplugged while connected: one box, then the event loop ends normally.
    reader.closeMaster();
    QVERIFY(program.finish());
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.boxes(), QStringList{criticalBox("The device has been disconnected")});
}

void tst_startup::portMissing()
{
    ProgramRun program;
    QVERIFY(program.run({QStringLiteral("--port"), QStringLiteral("/dev/vireo-no-such-port")}));
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.boxes(), QStringList{criticalBox("Connection failed")});
}

void tst_startup::russianStartup_data()
{
    QTest::addColumn<QString>("hidReaders"); // as VIREO_EMU_HID gives them; "port": a serial reader via --port
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("exitCode");

    const QString title = QString::fromUtf8("Конфигуратор Vireo");
    QTest::newRow("no reader") << "" << criticalBox(QString::fromUtf8("Устройства не найдены"), title) << 1;
    QTest::newRow("choice cancelled")
        << "ABC123=2.9m,XYZ=1.4F"
        << QString::fromUtf8("input\tКонфигуратор Vireo\tВыберите устройство:\t"
                             "ABC123 (HID @ /dev/hidraw0)|XYZ (HID @ /dev/hidraw1)\t0\tfixed\tVireoConfig")
        << 1;
    QTest::newRow("connection failed") << "=2.9m" << criticalBox(QString::fromUtf8("Сбой подключения"), title) << 1;
    QTest::newRow("link lost") << "port" << criticalBox(QString::fromUtf8("Устройство отключилось"), title) << 0;
}

// Every start-up message is already in the chosen language, and the catalogues
// outlive the main window: installed before it is built, removed after it is gone.
void tst_startup::russianStartup()
{
    QFETCH(QString, hidReaders);
    QFETCH(QString, box);
    QFETCH(int, exitCode);

    PtyPeer reader;
    ProgramRun program;
    QStringList arguments{QStringLiteral("-l"), QStringLiteral("ru")};
    if (hidReaders == QLatin1String("port")) {
        QVERIFY(reader.isOpen());
        arguments << QStringLiteral("--port") << reader.slavePath();
    } else if (!hidReaders.isEmpty()) {
        program.attachHidReaders(hidReaders);
    }
    program.start(arguments);
    if (hidReaders == QLatin1String("port")) {
        QTRY_VERIFY_WITH_TIMEOUT(reader.received().startsWith("ATH\r"), 30000);
        reader.closeMaster();
    }
    QVERIFY(program.finish());
    QCOMPARE(program.exitCode(), exitCode);
    QCOMPARE(program.boxes(), QStringList{box});
    QCOMPARE(program.storedLanguage().toString(), QStringLiteral("ru"));

    // Qt's Russian catalogue and the program's: each installed, then removed.
    const QStringList changes = program.languageChanges();
    QCOMPARE(changes.size(), 4);
    for (const QString &change : changes)
        QVERIFY2(!change.contains(QLatin1String("VireoConfig")), qPrintable(changes.join(QLatin1Char('\n'))));
}

void tst_startup::applicationIcon()
{
    // The window icon every top-level window and box of the program carries.
    const QIcon icon(QStringLiteral("://vireocfg.ico"));
    QVERIFY(!icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY2(sizes.contains(QSize(24, 24)) && sizes.contains(QSize(48, 48)), qPrintable(QString::number(sizes.size())));
}

QTEST_MAIN(tst_startup)
#include "tst_startup.moc"
