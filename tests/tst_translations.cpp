// SPDX-License-Identifier: GPL-3.0-or-later

#include "appinfo.h"
#include "boxcatcher.h"
#include "settingssandbox.h"
#include "translations.h"
#include "vireoconfig.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QResource>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Checks the Russian catalogue from three sides: against a table of expected texts, against the
// texts lupdate extracts from the sources, and in the running application. The table drives the
// row-by-row translation test and, reduced to context and source pairs, the two set comparisons.
// The remaining tests store a language, let ::installTranslators choose the catalogues and then
// look at the resulting files, at translated texts or at a freshly built window. They share the
// default QSettings store and the list of installed translators, which cleanup() empties after
// each test or row. The custom main() sets the locale before the application object exists, as the
// system-locale rows depend on it.
struct CatalogueEntry
{
    // Context and source together identify an entry: "Vireo Config" stands under both
    // "Application" and "VireoConfig", and each needs its own translation. The literals hold
    // UTF-8, so they are read back with fromUtf8.
    const char *context;
    const char *source;
    // Some entries, such as "CDC" or "SAK", have a Russian text equal to the source. They still
    // need a finished, non-empty translation in the catalogue.
    const char *russian;
};

// Every text of the two contexts with the Russian the catalogue must give.
const CatalogueEntry catalogue[] = {
    {"Application", "Vireo Config", "Конфигуратор Vireo"},
    {"Application", "No connected devices", "Устройства не найдены"},
    {"Application", "Select device", "Выберите устройство"},
    {"Application", "Connection failed", "Сбой подключения"},
    {"Application",
     "You have no permission to open %1. Install the udev rule 70-vireo.rules (see README) and plug "
     "the reader in again.",
     "Нет прав на открытие %1. Установите правило udev 70-vireo.rules (см. README) и подключите считыватель заново."},
    {"Application", "Another program is using %1 (vireoctl, or Vireo Config once more). Close it and try again.",
     "%1 занят другой программой (vireoctl или ещё одним Vireo Config). Закройте её и попробуйте снова."},
    {"VireoConfig", "125kHz", "125кГц"},
    {"VireoConfig", "13.56MHz", "13.56MГц"},
    {"VireoConfig", "A", "A"},
    {"VireoConfig", "About", "О приложении"},
    {"VireoConfig", "About Qt", "О Qt"},
    {"VireoConfig", "Append 'Return'", "Добавить перевод строки"},
    {"VireoConfig", "Authentication", "Авторизация"},
    {"VireoConfig", "Automatic", "Автоматический"},
    {"VireoConfig", "B", "B"},
    {"VireoConfig", "Block:", "Блок:"},
    {"VireoConfig", "Buzzer", "Зуммер"},
    {"VireoConfig", "CDC", "CDC"},
    {"VireoConfig", "Capitalize", "Заглавный регистр"},
    {"VireoConfig", "Close the application", "Закрыть приложение"},
    {"VireoConfig", "Config read", "Настройки прочитаны"},
    {"VireoConfig", "Config write error %1", "Ошибка записи настроек %1"},
    {"VireoConfig", "Configuration has been written", "Настройки записаны"},
    {"VireoConfig", "Connected to Vireo v%1", "Подключено к Vireo %1"},
    {"VireoConfig", "Connected to: Vireo version ", "Подключено к: Vireo версии "},
    {"VireoConfig", "Developed by: Quillion LLC", "Разработчик: ООО «Quillion»"},
    {"VireoConfig", "Device communication error", "Ошибка связи с устройством"},
    {"VireoConfig", "Device: not connected", "Устройство: не подключено"},
    {"VireoConfig", "English", "Английский"},
    {"VireoConfig", "Exit", "Выход"},
    {"VireoConfig", "File", "Файл"},
    {"VireoConfig", "Format:", "Формат:"},
    {"VireoConfig", "Gain:", "Чувствительность:"},
    {"VireoConfig", "General", "Общие"},
    {"VireoConfig", "HID", "HID"},
    {"VireoConfig", "Help", "Помощь"},
    {"VireoConfig", "Indicators:", "Индикация:"},
    {"VireoConfig", "Interface:", "Интерфейс:"},
    {"VireoConfig", "Keyboard Blocked", "Клавиатура заблокирована"},
    {"VireoConfig", "Keyboard Enabled", "Клавиатура включена"},
    {"VireoConfig", "LED", "LED"},
    {"VireoConfig", "Language", "Язык"},
    {"VireoConfig", "Manual", "Ручной"},
    {"VireoConfig", "Mifare Classic Key", "Ключ Mifare Classic"},
    {"VireoConfig", "Mifare Plus Key", "Ключ Mifare Plus"},
    {"VireoConfig", "Mifare Ultralight / NTAG Key", "Ключ NTAG / Mifare Ultralight"},
    {"VireoConfig", "No active connection", "Не подключено"},
    {"VireoConfig", "Vireo Config", "Конфигуратор Vireo"},
    {"VireoConfig", "Vireo Configurator v%1", "Конфигуратор Vireo %1"},
    {"VireoConfig", "Quillion RFID Configuration Utility v%1", "Утилита настройки RFID-считывателей Vireo (версия %1)"},
    {"VireoConfig", "Output Format", "Форматирование вывода"},
    {"VireoConfig", "Output:", "Вывод:"},
    {"VireoConfig", "Please restart the application to apply the selected language",
     "Пожалуйста, перезапустите приложение, чтобы изменить язык"},
    {"VireoConfig", "Put the device into the firmware upgrade mode",
     "Перевести устройство в режим обновления прошивки"},
    {"VireoConfig", "RFID Frequencies:", "Частоты RFID:"},
    {"VireoConfig", "Read", "Прочитать"},
    {"VireoConfig", "Read the configuration from the device.\nAll the current changes will be lost!",
     "Прочитать конфигурацию устройства.\nВсе текущие изменения будут потеряны!"},
    {"VireoConfig", "Russian", "Русский"},
    {"VireoConfig", "SAK", "SAK"},
    {"VireoConfig", "Scan Interval:", "Интервал сканирования:"},
    {"VireoConfig", "Scanned: %1", "Считано: %1"},
    {"VireoConfig", "Scanning Mode:", "Режим сканирования:"},
    {"VireoConfig", "The data reported by the device is invalid", "Устройство вернуло неверные данные"},
    {"VireoConfig", "The device has been disconnected", "Устройство отключилось"},
    {"VireoConfig", "The device is not responding", "Устройство не отвечает"},
    {"VireoConfig", "The format line holds \"%1\", which the device cannot store.",
     "Форматная строка содержит «%1»: устройство не может сохранить этот символ."},
    {"VireoConfig", "The format line holds a control character, which the device cannot store.",
     "Форматная строка содержит управляющий символ: устройство не может его сохранить."},
    {"VireoConfig", "The format line is too long. Maximum allowed length is %1 characters.",
     "Форматная строка слишком длинная. Максимально допустимая длина - %1 символа(-ов)."},
    {"VireoConfig", "Tools", "Инструменты"},
    {"VireoConfig", "UID", "UID"},
    {"VireoConfig", "Upgrade", "Обновить"},
    {"VireoConfig", "Uses:", "Стороннее ПО:"},
    {"VireoConfig", "Write", "Записать"},
    {"VireoConfig", "Write the configuration to the device", "Записать конфигурацию в устройство"},
    {"VireoConfig", "ms", "мс"},
    // File > Open Profile... / Save Profile..., Help > Save Log...
    {"VireoConfig", "Open Profile...", "Открыть профиль..."},
    {"VireoConfig", "Save Profile...", "Сохранить профиль..."},
    {"VireoConfig", "Save Log...", "Сохранить журнал..."},
    {"VireoConfig", "Open Profile", "Открыть профиль"},
    {"VireoConfig", "Save Profile", "Сохранить профиль"},
    {"VireoConfig", "Save Log", "Сохранить журнал"},
    {"VireoConfig", "Profiles (*.json)", "Профили (*.json)"},
    {"VireoConfig", "Log files (*.log)", "Файлы журнала (*.log)"},
    {"VireoConfig", "Include the Mifare keys in the profile?", "Включить ключи Mifare в профиль?"},
    {"VireoConfig", "The form holds a value a profile cannot carry: %1",
     "В форме есть значение, которое нельзя сохранить в профиле: %1"},
    {"VireoConfig", "The file %1 cannot be written: %2", "Не удалось записать файл %1: %2"},
    {"VireoConfig", "The file %1 cannot be read: %2", "Не удалось прочитать файл %1: %2"},
    {"VireoConfig", "%1 is not a valid profile: %2", "%1 не является правильным профилем: %2"},
    {"VireoConfig", "The device does not have these settings of the profile:\n%1",
     "В устройстве нет этих настроек профиля:\n%1"},
    {"VireoConfig", "The device cannot take these values of the profile:\n%1",
     "Устройство не может принять эти значения профиля:\n%1"},
    {"VireoConfig", "The profile holds reader keys, yet other users may read %1 (mode %2).",
     "Профиль содержит ключи считывателя, но файл %1 могут читать другие пользователи (режим %2)."},
    // The form for screen readers and keyboards, the key check of Write, the status bar's notes
    {"VireoConfig", "The key must be %1 hexadecimal digits.", "Ключ должен состоять из %1 шестнадцатеричных цифр."},
    {"VireoConfig", "Key A", "Ключ A"},
    {"VireoConfig", "Key B", "Ключ B"},
    {"VireoConfig", "%1 hexadecimal digits", "%1 шестнадцатеричных цифр"},
    {"VireoConfig", "%1, from %2 to %3", "%1, от %2 до %3"},
    {"VireoConfig", "Receiver gain", "Чувствительность приёмника"},
    {"VireoConfig", "Milliseconds between scans", "Миллисекунды между сканированиями"},
    {"VireoConfig", "Block number", "Номер блока"},
    {"VireoConfig", "The card's data block to output", "Блок данных карты для вывода"},
    {"VireoConfig", "What the reader types for each card", "Что считыватель выводит для каждой карты"},
    {"VireoConfig", "Cards are not being captured", "Карты не перехватываются"},
    {"VireoConfig", "Last card: %1", "Последняя карта: %1"},
};

// Resource path rather than a disk path. The tests load it directly and also compare it with the
// filePath() of the translator that was installed last.
const char russianCatalogue[] = ":/lang/vireocfg_ru.qm";

using MessageKey = QPair<QString, QString>;

// Reduces the table to what a source scan can know as well: the Russian text is left out, so the
// same set can be compared with the catalogue and with lupdate's output.
QSet<MessageKey> expectedMessages()
{
    QSet<MessageKey> keys;
    for (const CatalogueEntry &entry : catalogue)
        keys.insert({QString::fromUtf8(entry.context), QString::fromUtf8(entry.source)});
    return keys;
}

// The messages of a Qt Linguist source file in the given contexts; `unfinished`
// receives how many of them lack a finished translation.
QSet<MessageKey> readTsMessages(const QString &path, const QStringList &contexts, int *unfinished = nullptr)
{
    // If the file cannot be opened, the result is empty and *unfinished keeps the caller's value.
    // Comparing the set with the expected one then reports every text as missing.
    QSet<MessageKey> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    QXmlStreamReader xml(&file);
    QString context;
    int missing = 0;
    // atEnd() also turns true after a parse error, so malformed XML ends the loop with the
    // messages gathered up to that point.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            // A context's name comes before its messages, so the last name read applies to each
            // source and translation until the next one.
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            const QString source = xml.readElementText();
            if (contexts.contains(context))
                keys.insert({context, source});
        } else if (xml.name() == QLatin1String("translation")) {
            // A type attribute marks a translation that is not in normal finished state, for
            // example type="unfinished". Such an entry counts as missing even when it already has
            // some text.
            const bool open = xml.attributes().hasAttribute(QLatin1String("type"));
            // The order of the tests matters: readElementText() consumes the element, so it runs
            // only for a wanted context without a type attribute. It accepts plain text; a child
            // element inside the translation raises an XML error, which ends the loop.
            if (contexts.contains(context) && (open || xml.readElementText().isEmpty()))
                ++missing;
        }
    }
    // An error is only printed here. The caller notices it through the texts absent from the
    // returned set.
    if (xml.hasError())
        qWarning() << path << xml.errorString();
    if (unfinished)
        *unfinished = missing;
    return keys;
}

// Builds the readable part of a failure message, for example: Application: "Select device". QSet
// has no stable iteration order, so the lines are sorted to give the same message on each run.
QString describe(const QSet<MessageKey> &keys)
{
    QStringList lines;
    for (const MessageKey &key : keys)
        lines << key.first + QLatin1String(": \"") + key.second + QLatin1Char('"');
    lines.sort();
    return lines.join(QLatin1String(", "));
}

// The list owns its translators: they are uninstalled, deleted and then dropped from the list.
// Clearing it leaves no dangling pointers, so a test may call this in the middle and cleanup() may
// call it again on the empty list.
void removeTranslators(QList<QTranslator *> &translators)
{
    // qAsConst keeps the range-based loop from detaching the shared list.
    for (QTranslator *translator : qAsConst(translators))
        QCoreApplication::removeTranslator(translator);
    qDeleteAll(translators);
    translators.clear();
}

QString languageKey()
{
    return QLatin1String(AppInfo::languageKey);
}

} // namespace

// Qt Test runs the private slots in the order of declaration, and a slot ending in _data supplies
// the rows for the slot of the same name without that ending. initTestCase() runs once before
// them, cleanup() after each test function or row.
class tst_translations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void catalogueTranslates_data();
    void catalogueTranslates();
    void catalogueHoldsExactlyTheseTexts();
    void codeUsesExactlyTheseTexts();

    void plainLanguageCodes_data();
    void plainLanguageCodes();
    void installTranslators_data();
    void installTranslators();
    void readsTheGivenStore();
    void firstMatchingCatalogueOnly();

    void languageActions_data();
    void languageActions();
    void restartBoxInRussian();
    void windowInRussian_data();
    void windowInRussian();

private:
    // Translators that the current test put into the application. Keeping them in a member instead
    // of a local lets cleanup() remove them even when a failed QCOMPARE or QVERIFY returns early
    // from the test.
    QList<QTranslator *> installed;
};

void tst_translations::initTestCase()
{
    // Has to come before any test, because the tests write to the default QSettings store and
    // cleanup() clears it completely.
    enterSettingsSandbox();
}

void tst_translations::cleanup()
{
    // A translator left behind would translate the texts of the next row, and a language left in
    // the store would defeat the row that expects nothing stored.
    removeTranslators(installed);
    QSettings().clear();
}

void tst_translations::catalogueTranslates_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("russian");
    for (const CatalogueEntry &entry : catalogue) {
        // The context prefix keeps the two "Vireo Config" rows apart, and replacing the newline
        // keeps the name of the "Read the configuration..." row on one line.
        const QByteArray row = QByteArray(entry.context) + ": " + QByteArray(entry.source).replace('\n', ' ');
        QTest::newRow(row.constData()) << QString::fromUtf8(entry.context) << QString::fromUtf8(entry.source)
                                       << QString::fromUtf8(entry.russian);
    }
}

void tst_translations::catalogueTranslates()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, russian);
    QTranslator translator;
    // Loaded but not installed, so this test depends on the catalogue alone and not on how the
    // program picks one.
    QVERIFY(translator.load(QLatin1String(russianCatalogue)));
    // The language recorded inside the catalogue, which is the full locale name although the file
    // name ends in just "ru".
    QCOMPARE(translator.language(), QStringLiteral("ru_RU"));
    // Asking the translator directly gives an empty result for an unknown text.
    // QCoreApplication::translate() would fall back to the source, which would hide a gap in
    // entries whose Russian equals the English.
    QCOMPARE(translator.translate(context.toUtf8().constData(), source.toUtf8().constData()), russian);
}

void tst_translations::catalogueHoldsExactlyTheseTexts()
{
    const QString path = QStringLiteral(TEST_SOURCE_DIR "/../resources/lang/vireocfg_ru.ts");
    // Starts at a value that cannot be a count, so a file that was never read is not taken for one
    // with 0 unfinished entries.
    int unfinished = -1;
    const QSet<MessageKey> found =
        readTsMessages(path, {QStringLiteral("Application"), QStringLiteral("VireoConfig")}, &unfinished);
    const QSet<MessageKey> expected = expectedMessages();
    // 6 texts of "Application" plus 97 of "VireoConfig". A set swallows duplicates, so a table row
    // entered twice would go unnoticed without this number; it changes with each text added or
    // removed.
    QCOMPARE(expected.size(), 103);
    // Compared in both directions: expected - found lists table texts absent from the .ts file,
    // found - expected lists those the table does not know.
    QVERIFY2(found == expected, qPrintable(QLatin1String("missing: ") + describe(expected - found) +
                                           QLatin1String("; unexpected: ") + describe(found - expected)));
    QCOMPARE(unfinished, 0);
}

// The catalogue must cover exactly what the code and the form pass through the
// translator: a text the catalogue lacks stays English in the Russian interface.
void tst_translations::codeUsesExactlyTheseTexts()
{
    // lupdate updates an existing .ts file in place. Writing to a new file in a temporary
    // directory leaves the real catalogue alone and makes the result hold just what the sources
    // contain now.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString extracted = dir.filePath(QStringLiteral("extracted.ts"));
    QProcess lupdate;
    // Sends lupdate's error output to the test's own, where it can explain a failed exit code.
    lupdate.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lupdate.start(QStringLiteral(LUPDATE_BINARY),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral(TEST_SOURCE_DIR "/../src"), QStringLiteral("-ts"), extracted});
    // Allows two minutes instead of QProcess's default of 30 seconds. The result is also false if
    // lupdate could not be started.
    QVERIFY(lupdate.waitForFinished(120000));
    QCOMPARE(lupdate.exitCode(), 0);

    // The unfinished count is not asked for: a fresh extraction has no translations yet.
    const QSet<MessageKey> found =
        readTsMessages(extracted, {QStringLiteral("Application"), QStringLiteral("VireoConfig")});
    const QSet<MessageKey> expected = expectedMessages();
    QVERIFY2(found == expected, qPrintable(QLatin1String("not in the code: ") + describe(expected - found) +
                                           QLatin1String("; not in the catalogue: ") + describe(found - expected)));
}

void tst_translations::plainLanguageCodes_data()
{
    // The accepted rows use ASCII letters, digits, "_" and "-". The refused ones hold characters
    // that would change a path or a file name pattern, such as "/", "." and "*", or are empty,
    // contain a blank or go beyond ASCII.
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("plain");
    QTest::newRow("locale name") << "ru_RU" << true;
    QTest::newRow("code") << "ru" << true;
    QTest::newRow("hyphen and digits") << "es-419" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("parent directory") << "../../etc/x" << false;
    QTest::newRow("slash") << "ru/../x" << false;
    QTest::newRow("codeset") << "ru_RU.UTF-8" << false;
    QTest::newRow("wildcard") << "r*" << false;
    QTest::newRow("question mark") << "?u" << false;
    QTest::newRow("blank") << "ru " << false;
    // These are Cyrillic letters, so a check based on QChar::isLetter() would wrongly let them
    // through.
    QTest::newRow("non-ASCII letters") << QString::fromUtf8("ру") << false;
    // The NUL is appended as a QChar because a C string literal would end at it, leaving the valid
    // code "ru".
    QTest::newRow("NUL") << QString(QLatin1String("ru")) + QChar(0) << false;
}

void tst_translations::plainLanguageCodes()
{
    QFETCH(QString, language);
    QFETCH(bool, plain);
    QCOMPARE(isPlainLanguageCode(language), plain);
}

void tst_translations::installTranslators_data()
{
    // An invalid QVariant and one holding "" are different inputs: the first leaves the key out of
    // the store, the second stores an empty string. Both must lead to the system locale.
    QTest::addColumn<QVariant>("stored");       // invalid: nothing stored
    QTest::addColumn<QString>("qtCatalogue");   // file name of Qt's catalogue, empty: none
    QTest::addColumn<bool>("programCatalogue"); // the Russian catalogue is installed
    QTest::addColumn<QString>("cancel");        // Qt's own text for "Cancel"

    // main() below makes the system locale ru_RU.
    const QString russianCancel = QString::fromUtf8("Отмена");
    const QString english = QStringLiteral("Cancel");
    QTest::newRow("ru_RU") << QVariant("ru_RU") << "qt_ru.qm" << true << russianCancel;
    QTest::newRow("ru") << QVariant("ru") << "qt_ru.qm" << true << russianCancel;
    // English gets Qt's catalogue but none of the program's, since the source texts are English
    // already.
    QTest::newRow("en") << QVariant("en") << "qt_en.qm" << false << english;
    QTest::newRow("de_DE") << QVariant("de_DE") << "qt_de.qm" << false << "Abbrechen";
    QTest::newRow("empty: system locale") << QVariant("") << "qt_ru.qm" << true << russianCancel;
    QTest::newRow("nothing stored: system locale") << QVariant() << "qt_ru.qm" << true << russianCancel;
    // The two lookups differ: "r" is enough to match the program's "ru" catalogue, but gives no
    // catalogue of Qt's. So the program's texts turn Russian while "Cancel" stays English.
    QTest::newRow("r: prefix of ru") << QVariant("r") << "" << true << english;
    QTest::newRow("number") << QVariant("42") << "" << false << english;
    // A refused code must not fall back to the system locale. That locale is ru_RU here, so a
    // fallback would show up as two catalogues and "Отмена" instead of none and "Cancel".
    QTest::newRow("parent directory") << QVariant("../../etc/x") << "" << false << english;
    QTest::newRow("slash") << QVariant("ru/../x") << "" << false << english;
    QTest::newRow("wildcard that would match") << QVariant("r*") << "" << false << english;
    QTest::newRow("codeset") << QVariant("ru_RU.UTF-8") << "" << false << english;
}

void tst_translations::installTranslators()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, qtCatalogue);
    QFETCH(bool, programCatalogue);
    QFETCH(QString, cancel);
    // Confirms that the setting made in main() took effect. Otherwise the system-locale rows would
    // fail for a reason that is hard to see.
    QCOMPARE(QLocale::system().name(), QStringLiteral("ru_RU"));
    if (!qtCatalogue.isEmpty()) {
        // Qt's catalogues come from the Qt installation, so a missing one is reported by its path
        // before it can look like a wrong choice by the program.
        const QString path = qtTranslationsPath() + QLatin1Char('/') + qtCatalogue;
        QVERIFY2(QFileInfo::exists(path), qPrintable(path + QLatin1String(" is not installed")));
    }
    if (stored.isValid())
        QSettings().setValue(languageKey(), stored.toString());

    // The leading :: is required: inside this class the plain name finds the test slot. With
    // nullptr as the store, the language comes from the default QSettings.
    installed = ::installTranslators(nullptr, QLatin1String(AppInfo::catalogueFolder));

    QStringList files;
    for (const QTranslator *translator : qAsConst(installed))
        files << QFileInfo(translator->filePath()).fileName();
    QStringList expected;
    if (!qtCatalogue.isEmpty())
        expected << qtCatalogue;
    if (programCatalogue)
        expected << QStringLiteral("vireocfg_ru.qm");
    // The order counts as well. Qt asks the translator installed last first, so the program's
    // catalogue has to follow Qt's to take precedence. For "ru" the list is qt_ru.qm,
    // vireocfg_ru.qm.
    QCOMPARE(files, expected);
    if (programCatalogue)
        QCOMPARE(installed.last()->filePath(), QLatin1String(russianCatalogue));

    // Installed, not just loaded: the application translates through them.
    QCOMPARE(QCoreApplication::translate("Application", "No connected devices"),
             programCatalogue ? QString::fromUtf8("Устройства не найдены") : QStringLiteral("No connected devices"));
    // Looks up a text that Qt's catalogue supplies. The "r" row shows the difference: with the
    // program's catalogue alone this stays "Cancel".
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
}

void tst_translations::readsTheGivenStore()
{
    // The default store says "en" and the given one "ru", so reading the wrong store would end
    // with qt_en.qm and no Russian catalogue.
    QSettings().setValue(languageKey(), QStringLiteral("en"));
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first and writes its file while the directory still
    // exists.
    QSettings other(dir.filePath(QStringLiteral("other.ini")), QSettings::IniFormat);
    other.setValue(languageKey(), QStringLiteral("ru"));

    installed = ::installTranslators(&other, QLatin1String(AppInfo::catalogueFolder));
    QVERIFY(!installed.isEmpty());
    QCOMPARE(installed.last()->filePath(), QLatin1String(russianCatalogue));
    // Must precede the next assignment to installed, which would otherwise drop the only pointers
    // to these translators while they are still active.
    removeTranslators(installed);

    // A resource folder without catalogues leaves only Qt's own.
    installed = ::installTranslators(&other, QStringLiteral("nolang"));
    QCOMPARE(installed.size(), 1);
    QCOMPARE(QFileInfo(installed.first()->filePath()).fileName(), QStringLiteral("qt_ru.qm"));
}

void tst_translations::firstMatchingCatalogueOnly()
{
    // The folder holds "B_ru.qm" and "a_ru_RU.qm"; by name, ignoring case, "a_ru_RU.qm" comes first.
    QVERIFY(QResource::registerResource(QStringLiteral(TWOLANG_RCC)));
    // "ru" fits both files of the folder, including the one named for ru_RU, so the outcome
    // depends on the order alone. A case-sensitive sort would put "B_ru.qm" first, as "B" (0x42)
    // is below "a" (0x61).
    QSettings().setValue(languageKey(), QStringLiteral("ru"));

    installed = ::installTranslators(nullptr, QStringLiteral("twolang"));
    // One catalogue of Qt's and one from the folder; 3 would mean that both matching files were
    // installed.
    QCOMPARE(installed.size(), 2);
    QCOMPARE(QFileInfo(installed.first()->filePath()).fileName(), QStringLiteral("qt_ru.qm"));
    QCOMPARE(installed.last()->filePath(), QStringLiteral(":/twolang/a_ru_RU.qm"));
    // These translators were loaded from the resource, so they go first: unregisterResource()
    // returns true only once nothing refers to the resource any more.
    removeTranslators(installed);
    QVERIFY(QResource::unregisterResource(QStringLiteral(TWOLANG_RCC)));
}

void tst_translations::languageActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("code");
    QTest::newRow("English") << "actionEnglish"
                             << "en";
    QTest::newRow("Russian") << "actionRussian"
                             << "ru";
}

void tst_translations::languageActions()
{
    QFETCH(QString, action);
    QFETCH(QString, code);
    // Neither action stands for "de", so the value found later must have been written by the
    // trigger.
    QSettings().setValue(languageKey(), QStringLiteral("de"));
    VireoConfig window;
    const QString title = window.windowTitle();
    auto *trigger = window.findChild<QAction *>(action);
    QVERIFY(trigger);
    QVERIFY(!trigger->isCheckable());
    BoxCatcher catcher;

    // Choosing the same language again stores it again and asks again.
    for (int round = 1; round <= 2; ++round) {
        // The second round finds the chosen code already stored. The box must appear all the same,
        // so the number of caught boxes equals the round: 1, then 2.
        trigger->trigger();
        QCOMPARE(QSettings().value(languageKey()).toString(), code);
        QCOMPARE(catcher.boxes.size(), round);
        const CaughtBox &box = catcher.boxes.last();
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.title, QStringLiteral("Vireo Config"));
        QCOMPARE(box.text, QStringLiteral("Please restart the application to apply the selected language"));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    // Nothing is re-translated and no translator is touched.
    QCOMPARE(window.windowTitle(), title);
    // Even after Russian was chosen the running application still answers in English; the choice
    // takes effect at the next start.
    QCOMPARE(QCoreApplication::translate("VireoConfig", "Exit"), QStringLiteral("Exit"));
}

void tst_translations::restartBoxInRussian()
{
    auto *translator = new QTranslator;
    // Handed to the list before load() is checked, so that cleanup() deletes it even if the check
    // fails.
    installed << translator;
    QVERIFY(translator->load(QLatin1String(russianCatalogue)));
    QCoreApplication::installTranslator(translator);
    VireoConfig window;
    BoxCatcher catcher;
    // Calls the slot by name through the meta-object, which works whatever its access level and
    // returns false if no such slot exists.
    QVERIFY(QMetaObject::invokeMethod(&window, "on_actionEnglish_triggered"));
    QCOMPARE(catcher.boxes.size(), 1);
    // English is being selected, yet the box speaks Russian: its language is that of the running
    // session, not of the new choice.
    QCOMPARE(catcher.boxes.first().title, QString::fromUtf8("Конфигуратор Vireo"));
    QCOMPARE(catcher.boxes.first().text,
             QString::fromUtf8("Пожалуйста, перезапустите приложение, чтобы изменить язык"));
    QCOMPARE(QSettings().value(languageKey()).toString(), QStringLiteral("en"));
}

void tst_translations::windowInRussian_data()
{
    QTest::addColumn<QString>("object");
    // Naming the property lets one test read from different classes: a menu has a title, an action
    // a text and a spin box a suffix.
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("russian");
    QTest::newRow("window title") << "VireoConfig" << QByteArray("windowTitle")
                                  << QString::fromUtf8("Конфигуратор Vireo %1").arg(QLatin1String(AppInfo::version));
    QTest::newRow("Read tool tip") << "actionRead" << QByteArray("toolTip")
                                   << QString::fromUtf8("Прочитать конфигурацию устройства.\n"
                                                        "Все текущие изменения будут потеряны!");
    QTest::newRow("Exit") << "actionExit" << QByteArray("text") << QString::fromUtf8("Выход");
    QTest::newRow("File menu") << "menuFile" << QByteArray("title") << QString::fromUtf8("Файл");
    QTest::newRow("Language menu") << "menuLanguage" << QByteArray("title") << QString::fromUtf8("Язык");
    QTest::newRow("device label") << "deviceInfoLabel" << QByteArray("text")
                                  << QString::fromUtf8("Устройство: не подключено");
    QTest::newRow("interval suffix") << "intervalSpin" << QByteArray("suffix") << QString::fromUtf8("мс");
    QTest::newRow("13.56 MHz") << "hfCheck" << QByteArray("text") << QString::fromUtf8("13.56MГц");
    QTest::newRow("Ultralight key") << "ulevGroup" << QByteArray("title")
                                    << QString::fromUtf8("Ключ NTAG / Mifare Ultralight");
}

// What `vireocfg -l ru` shows: the window built after the catalogues are installed.
void tst_translations::windowInRussian()
{
    QFETCH(QString, object);
    QFETCH(QByteArray, property);
    QFETCH(QString, russian);
    QSettings().setValue(languageKey(), QStringLiteral("ru"));
    // Comes before the window is built, since the window takes its texts during construction and
    // an earlier window would keep the English ones.
    installed = ::installTranslators(nullptr, QLatin1String(AppInfo::catalogueFolder));
    VireoConfig window;
    // findChild() searches descendants only, so the "VireoConfig" row, which means the window
    // itself, is matched by its object name.
    QObject *target = object == window.objectName() ? &window : window.findChild<QObject *>(object);
    QVERIFY2(target, qPrintable(object));
    // An unknown property yields an invalid QVariant, whose string is empty, so a misspelt name
    // fails the comparison.
    QCOMPARE(target->property(property.constData()).toString(), russian);
}

// Qt reads the system locale from the environment once; make it Russian before
// the application starts, for the "system locale" rows.
int main(int argc, char **argv)
{
    // LC_ALL overrides LANG and the single LC_* variables, so the result does not depend on the
    // environment the test is started from. QTEST_MAIN would create the application without
    // leaving room for this call.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    QApplication app(argc, argv);
    tst_translations test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translations.moc"
