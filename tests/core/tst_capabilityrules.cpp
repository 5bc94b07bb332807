// SPDX-License-Identifier: GPL-3.0-or-later

// Firmware version rules without any window: model numbers, version texts of both links,
// the capability table and sets of its flags.

#include "capabilities.h"

#include <QtTest>

namespace {

// Pairs one capability bit with the short word that stands for it in the expected strings of the
// version table, so a failed comparison prints words instead of a bit mask.
struct FlagName
{
    Capability flag;
    const char *name;
};

// The order of the rows is the order of words in every expected string, so moving a row breaks the
// comparisons. A flag left out here is never asked for in rulesOfVersions, which would then pass
// whatever the table says about it.
const FlagName allFlags[] = {
    {HF_Reader, "HF"},   {EM_Reader, "EM"}, {MF_Plus, "Plus"},  {MF_Ulev, "Ulev"}, {IF_Switch, "Switch"},
    {IF_Combo, "Combo"}, {IND_Led, "Led"},  {IND_Buzz, "Buzz"}, {DFU_MS, "DFU"},
};

// The flags a version has, as a readable list in bit order.
QString capabilityNames(const QVersionNumber &version)
{
    QStringList names;
    // Asks for each flag on its own, so the result rests on hasCapability alone and not on the set
    // check. For 2.7.2 only EM_Reader and IND_Buzz answer true, which gives "EM Buzz"; a version
    // with no flags would give an empty string.
    for (const FlagName &f : allFlags) {
        if (hasCapability(version, f.flag))
            names << QLatin1String(f.name);
    }
    return names.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data. A renamed test
// therefore needs its data slot renamed too, or QFETCH finds no data.
class tst_capabilityrules : public QObject
{
    Q_OBJECT

private slots:
    void modelNumbers_data();
    void modelNumbers();
    void hidVersionText_data();
    void hidVersionText();
    void cdcVersionLine_data();
    void cdcVersionLine();
    void rulesOfVersions_data();
    void rulesOfVersions();
    void unknownFlags();
    void flagSets_data();
    void flagSets();
};

// The letters n, e and m give models 1 to 3 before 2.9 and 4 to 6 from 2.9 on; everything else
// gives 0. Matching is case-sensitive and takes exactly one letter.
void tst_capabilityrules::modelNumbers_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("model");

    QTest::newRow("F") << 2 << 9 << "F" << 0;
    QTest::newRow("no letter") << 2 << 9 << "" << 0;
    QTest::newRow("other letter") << 3 << 0 << "x" << 0;
    QTest::newRow("upper-case M") << 2 << 9 << "M" << 0;
    QTest::newRow("n 2.8") << 2 << 8 << "n" << 1;
    // Minor 9 alone does not reach the newer models: 1.9 is still below 2.9, so e stays at 2.
    QTest::newRow("e 1.9") << 1 << 9 << "e" << 2;
    QTest::newRow("m 2.0") << 2 << 0 << "m" << 3;
    QTest::newRow("n 2.9") << 2 << 9 << "n" << 4;
    // The reverse case: minor 0 is less than 9, but major 3 already lies past 2.9, so e becomes 5.
    QTest::newRow("e 3.0") << 3 << 0 << "e" << 5;
    QTest::newRow("m 2.9") << 2 << 9 << "m" << 6;
    QTest::newRow("m 9.0") << 9 << 0 << "m" << 6;
    QTest::newRow("two letters") << 2 << 9 << "mn" << 0;
}

void tst_capabilityrules::modelNumbers()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, letter);
    QFETCH(int, model);
    QCOMPARE(modelFromLetter(major, minor, letter), model);
}

// The third segment of each expected version is the model number worked out from the letter and
// the version, so "2.9m" becomes 2.9.6 while "2.8m" becomes 2.8.3.
void tst_capabilityrules::hidVersionText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("version");

    QTest::newRow("2.9m") << "2.9m"
                          << "2.9.6";
    QTest::newRow("2.8m") << "2.8m"
                          << "2.8.3";
    QTest::newRow("3.0e") << "3.0e"
                          << "3.0.5";
    QTest::newRow("1.4F") << "1.4F"
                          << "1.4.0";
    // The major number is a single digit, so the match starts at the 2 and the leading 1 is
    // dropped.
    QTest::newRow("first match of 12.3m") << "12.3m"
                                          << "2.3.3";
    // A foreign letter still yields a version here, with model 0; the serial line parser refuses
    // the same text.
    QTest::newRow("letter outside m n e") << "2.9x"
                                          << "2.9.0";
    QTest::newRow("upper-case letter") << "2.9M"
                                       << "2.9.0";
    QTest::newRow("inside a longer text") << "Vireo FW 2.9n build 7"
                                          << "2.9.4";
    // Texts with no usable version fall back to 1.0.0, which the version table further down counts
    // as legacy.
    QTest::newRow("two characters") << "2."
                                    << "1.0.0";
    QTest::newRow("two characters, version-like") << "9m"
                                                  << "1.0.0";
    QTest::newRow("empty") << ""
                           << "1.0.0";
    QTest::newRow("no letter") << "v2.9"
                               << "1.0.0";
    QTest::newRow("no match") << "garbage"
                              << "1.0.0";
}

void tst_capabilityrules::hidVersionText()
{
    QFETCH(QString, text);
    QFETCH(QString, version);
    // Compared as text, so the number of segments counts as well: 1.0 would not pass for 1.0.0.
    QCOMPARE(firmwareFromHidText(text).toString(), version);
}

// Rows with found set to false leave version and text empty as mere fillers; the test compares
// against its own preset values for them.
void tst_capabilityrules::cdcVersionLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("text");

    QTest::newRow("bare") << "2.9m" << true << "2.9.6"
                          << "2.9m";
    QTest::newRow("prefixed") << "Vireo 3.1e" << true << "3.1.5"
                              << "3.1e";
    // The returned text starts at the match and keeps what follows it, so "FW:" is cut off and "
    // rev 2" stays.
    QTest::newRow("text runs to the line's end") << "FW:1.6F rev 2" << true << "1.6.0"
                                                 << "1.6F rev 2";
    QTest::newRow("first match of 12.3n") << "12.3n" << true << "2.3.1"
                                          << "2.3n";
    QTest::newRow("older n") << "2.8n" << true << "2.8.1"
                             << "2.8n";
    QTest::newRow("letter outside F m n e") << "2.9x" << false << ""
                                            << "";
    QTest::newRow("upper-case M") << "2.9M" << false << ""
                                  << "";
    QTest::newRow("lower-case f") << "1.4f" << false << ""
                                  << "";
    QTest::newRow("OK") << "OK" << false << ""
                        << "";
    QTest::newRow("empty") << "" << false << ""
                           << "";
}

void tst_capabilityrules::cdcVersionLine()
{
    QFETCH(QString, line);
    QFETCH(bool, found);
    QFETCH(QString, version);
    QFETCH(QString, text);

    // Without a match both outputs must stay as they were.
    QVersionNumber parsed(7, 7, 7);
    // Preset values that no row expects, so an output written despite a failed match shows up.
    QString parsedText = QStringLiteral("unchanged");
    QCOMPARE(firmwareFromCdcLine(line, &parsed, &parsedText), found);
    QCOMPARE(parsed.toString(), found ? version : QStringLiteral("7.7.7"));
    QCOMPARE(parsedText, found ? text : QStringLiteral("unchanged"));
}

void tst_capabilityrules::rulesOfVersions_data()
{
    QTest::addColumn<QVersionNumber>("version");
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<int>("formatLength");
    QTest::addColumn<bool>("legacy");

    const auto v = [](const char *text) { return QVersionNumber::fromString(QLatin1String(text)); };
    // Model numbers 0-6 across the boundaries of the table.
    QTest::newRow("empty") << QVersionNumber() << "HF Led Buzz" << 32 << false;
    QTest::newRow("1.0.0 unrecognised") << v("1.0.0") << "HF Led Buzz" << 32 << true;
    QTest::newRow("1.1.0 legacy") << v("1.1.0") << "HF Led Buzz" << 32 << true;
    // Model 1 has Plus and Ulev even at 1.1, while model 0 gains Ulev at 1.5.0 and Plus only at
    // 1.6.0.
    QTest::newRow("1.1.1 legacy n") << v("1.1.1") << "HF Plus Ulev Buzz" << 32 << true;
    QTest::newRow("1.2.0 not legacy") << v("1.2.0") << "HF Led Buzz" << 32 << false;
    QTest::newRow("1.4F") << v("1.4.0") << "HF Led Buzz" << 32 << false;
    QTest::newRow("1.5F") << v("1.5.0") << "HF Ulev Led Buzz" << 32 << false;
    QTest::newRow("1.6F") << v("1.6.0") << "HF Plus Ulev Led Buzz" << 32 << false;
    QTest::newRow("2.0n not legacy") << v("2.0.1") << "HF Plus Ulev Buzz" << 32 << false;
    QTest::newRow("2.7e") << v("2.7.2") << "EM Buzz" << 32 << false;
    QTest::newRow("2.8m") << v("2.8.3") << "HF EM Ulev Buzz" << 32 << false;
    QTest::newRow("2.9n") << v("2.9.4") << "HF Plus Ulev Combo Led Buzz DFU" << 58 << false;
    QTest::newRow("2.9e") << v("2.9.5") << "EM Combo Led Buzz DFU" << 58 << false;
    QTest::newRow("2.9m") << v("2.9.6") << "HF EM Plus Ulev Combo Led Buzz DFU" << 58 << false;
    // The longer format depends on the model too: 2.9.0 has DFU like its neighbours but stays at
    // 32, where models 4 to 6 get 58.
    QTest::newRow("2.9x model 0") << v("2.9.0") << "HF Plus Ulev Led Buzz DFU" << 32 << false;
    // Model 5 has Switch in place of Combo at 3.0, though 2.9.5 and 3.1.5 both have Combo.
    QTest::newRow("3.0e switch") << v("3.0.5") << "EM Switch Led Buzz DFU" << 58 << false;
    QTest::newRow("3.1e combo") << v("3.1.5") << "EM Combo Led Buzz DFU" << 58 << false;
    QTest::newRow("4.0m") << v("4.0.6") << "HF EM Plus Ulev Combo Led Buzz DFU" << 58 << false;
    // Fewer than three segments count as model number 0.
    QTest::newRow("major only 1") << v("1") << "HF Led Buzz" << 32 << true;
    QTest::newRow("major only 2, no minor segment") << v("2") << "HF Plus Ulev Led Buzz" << 32 << false;
    QTest::newRow("major only 3") << v("3") << "HF Plus Ulev Led Buzz DFU" << 32 << false;
    QTest::newRow("two segments 2.9") << v("2.9") << "HF Plus Ulev Led Buzz DFU" << 32 << false;
    // QVersionNumber orders 1.6 before 1.6.0, so the Plus flag that 1.6.0 has is still missing.
    QTest::newRow("two segments 1.6 sorts before 1.6.0") << v("1.6") << "HF Ulev Led Buzz" << 32 << false;
}

void tst_capabilityrules::rulesOfVersions()
{
    QFETCH(QVersionNumber, version);
    QFETCH(QString, capabilities);
    QFETCH(int, formatLength);
    QFETCH(bool, legacy);

    QCOMPARE(capabilityNames(version), capabilities);
    QCOMPARE(maxFormatLength(version), formatLength);
    QCOMPARE(isLegacyFormat(version), legacy);
}

void tst_capabilityrules::unknownFlags()
{
    // This version has every listed flag except Switch, so a false answer comes from the value
    // asked for and not from a poor version. The value 3 combines two bits, and -1 sets them all;
    // hasCapability accepts neither as a flag.
    const QVersionNumber full(2, 9, 6);
    for (int value : {0, 3, 512, 1024, -1})
        QVERIFY2(!hasCapability(full, Capability(value)), qPrintable(QString::number(value)));
}

void tst_capabilityrules::flagSets_data()
{
    QTest::addColumn<QVersionNumber>("version");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("result");

    // An empty set is answered with false, although no flag in it is missing.
    QTest::newRow("empty set") << QVersionNumber(2, 9, 6) << 0 << false;
    QTest::newRow("HF on 2.9n") << QVersionNumber(2, 9, 4) << int(HF_Reader) << true;
    QTest::newRow("EM on 2.9n") << QVersionNumber(2, 9, 4) << int(EM_Reader) << false;
    // Every flag in the set must be present: 2.9n has HF but lacks EM, so the pair fails.
    QTest::newRow("both on 2.9n") << QVersionNumber(2, 9, 4) << int(HF_Reader | EM_Reader) << false;
    QTest::newRow("both on 2.9m") << QVersionNumber(2, 9, 6) << int(HF_Reader | EM_Reader) << true;
    QTest::newRow("HF on 3.0e") << QVersionNumber(3, 0, 5) << int(HF_Reader) << false;
    // 511 is the nine lowest bits set, 256 + 128 + ... + 1. The 2.9m lacks only Switch, so this
    // row fails and the next, with that bit cleared, passes.
    QTest::newRow("all nine on 2.9m, no switch") << QVersionNumber(2, 9, 6) << 511 << false;
    QTest::newRow("all but switch on 2.9m") << QVersionNumber(2, 9, 6) << (511 & ~int(IF_Switch)) << true;
    QTest::newRow("undefined bit") << QVersionNumber(2, 9, 6) << int(HF_Reader | 512) << false;
    // The top bit makes the int negative; the set must still be refused, even though HF itself is
    // present.
    QTest::newRow("sign bit") << QVersionNumber(2, 9, 6) << int(0x80000000u | HF_Reader) << false;
    QTest::newRow("buzzer on the empty version") << QVersionNumber() << int(IND_Buzz) << true;
}

void tst_capabilityrules::flagSets()
{
    QFETCH(QVersionNumber, version);
    QFETCH(int, flags);
    QFETCH(bool, result);
    QCOMPARE(hasCapabilities(version, flags), result);
}

// Starts a QCoreApplication without any GUI, so the test runs without a display. Code that needs
// widgets or fonts cannot be tested under this main.
QTEST_GUILESS_MAIN(tst_capabilityrules)
#include "tst_capabilityrules.moc"
