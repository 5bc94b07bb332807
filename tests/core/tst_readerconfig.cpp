// SPDX-License-Identifier: GPL-3.0-or-later

// The configuration value and the rule that says which settings a firmware has on a link,
// without any window.

#include "capabilities.h"
#include "readerconfig.h"

#include <QtTest>

namespace {

// Both values are marked as present as well as assigned, because a value without its mark is
// passed over when configurations are overlaid or compared.
ReaderConfig withGainAndLine(int gain, const QString &line)
{
    ReaderConfig c;
    c.gain = gain;
    c.formatLine = line;
    c.mark(Setting::Gain);
    c.mark(Setting::FormatLine);
    return c;
}

// Sends the short text of a test row, such as "2.9m", through firmwareFromCdcLine, so the rows
// depend on that parser accepting a bare version. What it leaves in rest is dropped. A text it
// rejects ends the whole run through qFatal, since QVERIFY returns without a value and cannot be
// used in a function that returns one.
QVersionNumber version(const char *text)
{
    QVersionNumber v;
    QString rest;
    if (!firmwareFromCdcLine(QString::fromLatin1(text), &v, &rest))
        qFatal("no version in %s", text);
    return v;
}

} // namespace

// Qt Test keeps column values by meta-type, so addColumn and QFETCH need these declarations. They
// must stand at global scope, ahead of the class that uses the types.
Q_DECLARE_METATYPE(ReaderConfig)
Q_DECLARE_METATYPE(Setting)
Q_DECLARE_METATYPE(Support)

class tst_readerconfig : public QObject
{
    Q_OBJECT

private slots:
    // The top's present settings win; what it lacks keeps the base's value and presence.
    void overlay()
    {
        ReaderConfig base = withGainAndLine(30, QStringLiteral("%UID%"));
        base.led = true;
        base.mark(Setting::Led);
        ReaderConfig top;
        top.gain = 44;
        top.mark(Setting::Gain);
        top.buzzer = false;
        top.mark(Setting::Buzzer);
        top.formatLine = QStringLiteral("ignored: not present");

        // Base holds Led, Gain and FormatLine, top holds Gain and Buzzer. Gain is in both, so 44
        // replaces 30, and the result holds the union of four settings.
        const ReaderConfig result = base.overlaid(top);
        QCOMPARE(result.gain, 44);
        QCOMPARE(result.formatLine, QStringLiteral("%UID%"));
        QVERIFY(result.led);
        // The buzzer was set to false, so this shows that presence follows the mark and not the
        // value.
        QVERIFY(result.has(Setting::Buzzer));
        // Comparing the whole set also catches a setting that was wrongly added, which separate
        // has() checks would miss.
        QCOMPARE(result.present, Settings(Setting::Led | Setting::Buzzer | Setting::Gain | Setting::FormatLine));
    }

    void differing_data()
    {
        QTest::addColumn<ReaderConfig>("a");
        QTest::addColumn<ReaderConfig>("b");
        // The sets of settings travel as plain int, so only the three types declared above need a
        // meta-type.
        QTest::addColumn<int>("among");
        QTest::addColumn<int>("expected");

        const ReaderConfig plain = withGainAndLine(30, QStringLiteral("%UID%"));
        ReaderConfig otherGain = plain;
        otherGain.gain = 31;
        ReaderConfig lessPresent = plain;
        // Only the mark for FormatLine goes away. The text itself still equals that of plain, so
        // the expected difference comes from presence alone.
        lessPresent.present = Setting::Gain;
        ReaderConfig keyLower;
        keyLower.classicKey = QStringLiteral("a0a1a2a3a4a5");
        keyLower.mark(Setting::ClassicKey);
        ReaderConfig keyUpper = keyLower;
        keyUpper.classicKey = keyLower.classicKey.toUpper();
        ReaderConfig keyB = keyUpper;
        // The key text stays the same, so a change of type alone has to be reported under
        // ClassicKey.
        keyB.classicKeyType = 'B';
        // A value that is not present does not count, whatever it holds.
        ReaderConfig junkAbsent = plain;
        junkAbsent.led = true;

        const int all = int(allSettings());
        QTest::newRow("same") << plain << plain << all << 0;
        QTest::newRow("one value") << plain << otherGain << all << int(Setting::Gain);
        QTest::newRow("one value, not asked about") << plain << otherGain << int(Setting::FormatLine) << 0;
        QTest::newRow("present on one side only") << plain << lessPresent << all << int(Setting::FormatLine);
        QTest::newRow("hex digits compare without case") << keyLower << keyUpper << all << 0;
        QTest::newRow("key type counts") << keyUpper << keyB << all << int(Setting::ClassicKey);
        QTest::newRow("absent values are not compared") << plain << junkAbsent << all << 0;
    }
    void differing()
    {
        QFETCH(ReaderConfig, a);
        QFETCH(ReaderConfig, b);
        QFETCH(int, among);
        QFETCH(int, expected);
        const Settings among_ = Settings(Settings::Int(among));
        // Checked in both directions, because the answer must not depend on which side lacks a
        // setting.
        QCOMPARE(int(a.differing(b, among_)), expected);
        QCOMPARE(int(b.differing(a, among_)), expected);
        // Equality takes no set to limit it, so it can agree with expected only when all settings
        // were asked about. In the row "one value, not asked about" the gains 30 and 31 differ
        // while expected is 0.
        if (among == int(allSettings()))
            QCOMPARE(a == b, expected == 0);
    }

    // Which settings a firmware has on each link, as the two protocols' command sets say.
    void support_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<Support>("onHid");
        QTest::addColumn<Support>("onCdc");

        QTest::newRow("2.9m LED") << "2.9m" << Setting::Led << Support::Yes << Support::Yes;
        QTest::newRow("2.8m LED") << "2.8m" << Setting::Led << Support::FirmwareLacks << Support::FirmwareLacks;
        QTest::newRow("2.9m 125 kHz") << "2.9m" << Setting::Lf125kHz << Support::Yes << Support::Yes;
        QTest::newRow("1.6F 13.56 MHz, one front end")
            << "1.6F" << Setting::Hf13MHz << Support::FirmwareLacks << Support::FirmwareLacks;
        QTest::newRow("3.0e gain") << "3.0e" << Setting::Gain << Support::FirmwareLacks << Support::FirmwareLacks;
        QTest::newRow("1.4F Ultralight key")
            << "1.4F" << Setting::UltralightKey << Support::FirmwareLacks << Support::FirmwareLacks;
        QTest::newRow("1.6F Plus key") << "1.6F" << Setting::PlusKey << Support::Yes << Support::Yes;
        // The same firmware can get a different answer on each link, so each row states both.
        QTest::newRow("3.0e host interface") << "3.0e" << Setting::HostInterface << Support::WriteOnly << Support::Yes;
        QTest::newRow("3.1e host interface")
            << "3.1e" << Setting::HostInterface << Support::FirmwareLacks << Support::FirmwareLacks;
        QTest::newRow("3.1e keyboard") << "3.1e" << Setting::KeyboardOutput << Support::LinkLacks << Support::Yes;
        QTest::newRow("3.0e keyboard") << "3.0e" << Setting::KeyboardOutput << Support::FirmwareLacks
                                       << Support::FirmwareLacks;
        QTest::newRow("2.9m capitalize") << "2.9m" << Setting::Capitalize << Support::Yes << Support::LinkLacks;
        QTest::newRow("2.9m format line") << "2.9m" << Setting::FormatLine << Support::Yes << Support::Yes;
        QTest::newRow("1.0F format line") << "1.0F" << Setting::FormatLine << Support::FirmwareLacks << Support::Yes;
        QTest::newRow("1.0F block number") << "1.0F" << Setting::BlockNumber << Support::Yes << Support::LinkLacks;
        // Here even the reason for refusal differs by link, so the two kinds of lack must not be
        // merged.
        QTest::newRow("2.9m SAK") << "2.9m" << Setting::Sak << Support::FirmwareLacks << Support::LinkLacks;
        QTest::newRow("3.0e scan interval") << "3.0e" << Setting::ScanInterval << Support::Yes << Support::Yes;
    }
    void support()
    {
        QFETCH(QString, firmware);
        QFETCH(Setting, setting);
        QFETCH(Support, onHid);
        QFETCH(Support, onCdc);
        // The temporary byte array lives until the end of this statement, long enough for
        // version() to read the pointer but not for keeping it.
        const QVersionNumber v = version(firmware.toLatin1().constData());
        // The leading colons are required, since the test slot of the same name hides the free
        // function inside the class.
        QCOMPARE(::support(setting, v, Link::Hid), onHid);
        QCOMPARE(::support(setting, v, Link::CdcAt), onCdc);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
QTEST_GUILESS_MAIN(tst_readerconfig)
#include "tst_readerconfig.moc"
