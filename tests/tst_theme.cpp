// SPDX-License-Identifier: GPL-3.0-or-later

#include "settingssandbox.h"
#include "theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPointer>
#include <QSettings>
#include <QStyle>
#include <QtTest>

#include <optional>

namespace {

// Compared with the application's style sheet character for character, so a change to the sheet
// the theme sets has to be repeated here.
const char darkStyleSheet[] =
    "QToolTip { color: #ffffff; background-color: #2a82da; border: 1px solid #f0f0f0; border-radius: 2px; }";
const char themeKey[] = "UI/DarkTheme";

const QColor lightDesktop(100, 100, 100); // weighted lightness exactly 100: light
const QColor darkDesktop(99, 99, 99);     // just below: dark

// The name of the application's style under the style sheet, which wraps it while
// set; the sheet is removed on the way (callers check it first).
QString baseStyleName()
{
    qApp->setStyleSheet(QString());
    return QApplication::style()->objectName().toLower();
}

// What the system judgement gave before the application object existed.
std::optional<bool> judgedBeforeApplication;

} // namespace

// The theme decision, palette, style and style sheet are process-wide and outlive a test. Each
// test therefore puts the application on a known desktop with startOnDesktop() before it asks for
// a decision, and init() drops the decision kept from the test before.
class tst_theme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void judgesTheSystem_data();
    void judgesTheSystem();
    void noApplicationCountsAsLight();
    void judgementIsKept();
    void decision_data();
    void decision();
    void isDarkThemeBeforeSetupTheme_data();
    void isDarkThemeBeforeSetupTheme();
    void darkPalette();

private:
    // Makes the application look like a desktop whose window colour is `window`,
    // with nothing of the dark theme applied.
    void startOnDesktop(const QColor &window);
    // styleBefore is the style in use before the dark theme was applied; it may be null if that
    // style has been deleted since.
    void verifyDarkApplied(QStyle *styleBefore);
    QPalette desktopPalette;
};

void tst_theme::initTestCase()
{
    // Has to come before the first init(), which clears whatever store a default QSettings opens.
    enterSettingsSandbox();
    // Saved before a test can change the palette, so startOnDesktop() has a base without dark
    // roles.
    desktopPalette = QApplication::palette();
}

// Qt Test calls this before every data row too, not just once per test function, so rows cannot
// inherit a decision or a stored choice from each other.
void tst_theme::init()
{
    resetThemeDecision();
    QSettings().clear();
}

void tst_theme::startOnDesktop(const QColor &window)
{
    // Dark rows leave their sheet set, and the light branch of decision() expects an empty one.
    // The style itself is not restored, which is why tests compare against the style found just
    // before the call.
    qApp->setStyleSheet(QString());
    QPalette palette = desktopPalette;
    palette.setColor(QPalette::Window, window);
    QApplication::setPalette(palette);
    // Confirms that the colour arrived in the active group; otherwise a later verdict would
    // concern some other desktop.
    QCOMPARE(QGuiApplication::palette().color(QPalette::Active, QPalette::Window), window);
}

void tst_theme::judgesTheSystem_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<bool>("dark");
    // The scores in the row names are weighted sums with weights adding up to 32: 100 * 32 = 3200
    // is light, 99 * 32 = 3168 is dark. These two rows pin the limit from both sides.
    QTest::newRow("100,100,100 scores 3200: light") << lightDesktop << false;
    QTest::newRow("99,99,99 scores 3168: dark") << darkDesktop << true;
    QTest::newRow("white") << QColor(Qt::white) << false;
    QTest::newRow("black") << QColor(Qt::black) << true;
    // With the limit at 3200, green alone at 200 is light only if its weight is at least 16 of the
    // 32. Blue at a full 255 stays dark only if its weight is 12 or less.
    QTest::newRow("green weighs most: 0,200,0 light") << QColor(0, 200, 0) << false;
    QTest::newRow("blue weighs least: 0,0,255 dark") << QColor(0, 0, 255) << true;
    QTest::newRow("red 255,50,80 light") << QColor(255, 50, 80) << false;
}

void tst_theme::judgesTheSystem()
{
    QFETCH(QColor, window);
    QFETCH(bool, dark);
    startOnDesktop(window);
    QCOMPARE(detectDarkSystem(), dark);
    // Makes isDarkTheme() judge afresh, so the direct call and the kept decision are checked
    // separately against the same desktop.
    resetThemeDecision();
    QCOMPARE(isDarkTheme(), dark);
}

void tst_theme::noApplicationCountsAsLight()
{
    // main() fills this in, because by the time a test runs the application object already exists.
    QVERIFY(judgedBeforeApplication.has_value());
    QCOMPARE(*judgedBeforeApplication, false);
}

void tst_theme::judgementIsKept()
{
    startOnDesktop(darkDesktop);
    QVERIFY(isDarkTheme());
    // Later desktop changes are not followed.
    startOnDesktop(lightDesktop);
    QVERIFY(isDarkTheme());
}

void tst_theme::decision_data()
{
    QTest::addColumn<QColor>("desktop");
    QTest::addColumn<bool>("withParser");
    QTest::addColumn<bool>("forceDark");
    QTest::addColumn<QString>("key");
    // Stored under themeKey whatever the key column says; key is only what setupTheme() is given.
    // The last row relies on this: true is stored, but an empty key leaves the light desktop to
    // decide.
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<bool>("dark");

    QTest::newRow("light desktop") << lightDesktop << true << false << "" << QVariant() << false;
    QTest::newRow("dark desktop") << darkDesktop << true << false << "" << QVariant() << true;
    QTest::newRow("no parser, dark desktop") << darkDesktop << false << false << "" << QVariant() << true;
    QTest::newRow("no parser, light desktop") << lightDesktop << false << false << "" << QVariant() << false;
    QTest::newRow("force-dark on a light desktop") << lightDesktop << true << true << "" << QVariant() << true;
    QTest::newRow("force-dark on a dark desktop") << darkDesktop << true << true << "" << QVariant() << true;
    QTest::newRow("key true, light desktop") << lightDesktop << true << false << themeKey << QVariant(true) << true;
    QTest::newRow("key false, dark desktop") << darkDesktop << true << false << themeKey << QVariant(false) << false;
    QTest::newRow("key empty, dark desktop") << darkDesktop << true << false << themeKey << QVariant() << true;
    QTest::newRow("key empty, light desktop") << lightDesktop << true << false << themeKey << QVariant() << false;
    // Shows the order of precedence: the option wins over the stored choice, and the two key rows
    // above show the stored choice winning over the desktop.
    QTest::newRow("force-dark beats key false") << lightDesktop << true << true << themeKey << QVariant(false) << true;
    QTest::newRow("no key: stored choice unread") << lightDesktop << true << false << "" << QVariant(true) << false;
}

void tst_theme::decision()
{
    QFETCH(QColor, desktop);
    QFETCH(bool, withParser);
    QFETCH(bool, forceDark);
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(bool, dark);

    startOnDesktop(desktop);
    if (stored.isValid())
        QSettings().setValue(QLatin1String(themeKey), stored);
    // The option must be declared before parsing, or parse() would return false for --force-dark.
    // The first argument is the program name, which the parser skips.
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("force-dark")));
    QStringList arguments{QStringLiteral("vireocfg")};
    if (forceDark)
        arguments << QStringLiteral("--force-dark");
    QVERIFY(parser.parse(arguments));
    const QPalette paletteBefore = QApplication::palette();
    // Replacing the application style deletes the old one. The QPointer then turns null, so a new
    // style that happens to get the same address is not mistaken for the old.
    QPointer<QStyle> styleBefore = QApplication::style();

    setupTheme(withParser ? &parser : nullptr, key);

    QCOMPARE(isDarkTheme(), dark);
    if (dark) {
        verifyDarkApplied(styleBefore);
    } else {
        // The light outcome must leave style, palette and sheet untouched, not merely end up
        // looking light.
        QCOMPARE(QApplication::style(), styleBefore.data());
        QVERIFY(QApplication::palette() == paletteBefore);
        QCOMPARE(qApp->styleSheet(), QString());
    }
    // The decision is never written back.
    QCOMPARE(QSettings().value(QLatin1String(themeKey)), stored);
}

void tst_theme::isDarkThemeBeforeSetupTheme_data()
{
    QTest::addColumn<QColor>("firstDesktop");
    QTest::addColumn<QColor>("laterDesktop");
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark, later light") << darkDesktop << lightDesktop << true;
    QTest::newRow("light, later dark") << lightDesktop << darkDesktop << false;
}

void tst_theme::isDarkThemeBeforeSetupTheme()
{
    QFETCH(QColor, firstDesktop);
    QFETCH(QColor, laterDesktop);
    QFETCH(bool, dark);

    // The first isDarkTheme() call settles the matter here, with no setupTheme() before it. In the
    // first row 99,99,99 gives dark, and the change to 100,100,100 must not turn it light.
    startOnDesktop(firstDesktop);
    QCOMPARE(isDarkTheme(), dark);

    // A later setupTheme keeps the first judgement.
    startOnDesktop(laterDesktop);
    QPointer<QStyle> styleBefore = QApplication::style();
    setupTheme(nullptr, QString());
    QCOMPARE(isDarkTheme(), dark);
    if (dark)
        verifyDarkApplied(styleBefore);
    else
        QCOMPARE(QApplication::style(), styleBefore.data());
}

void tst_theme::verifyDarkApplied(QStyle *styleBefore)
{
    // Checks that depend on the sheet come first, since baseStyleName() removes it; called
    // earlier, it would make the style sheet comparison fail.
    QVERIFY(QApplication::style() != styleBefore);
    QCOMPARE(qApp->styleSheet(), QLatin1String(darkStyleSheet));
    QCOMPARE(QApplication::palette().color(QPalette::Active, QPalette::Window), QColor(53, 53, 53));
    QCOMPARE(baseStyleName(), QStringLiteral("fusion"));
}

void tst_theme::darkPalette()
{
    startOnDesktop(lightDesktop);
    // Settles the decision as light before the dark look is applied directly, so the last check
    // can tell whether applying changed it.
    QVERIFY(!isDarkTheme());
    applyDarkTheme();

    const QColor windowGrey(53, 53, 53);
    const QColor baseBlack(25, 25, 25);
    const QColor accentBlue(42, 130, 218);
    const QColor disabledGrey(128, 128, 128);
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    const QList<QPair<QPalette::ColorRole, QColor>> everyGroup = {
        {QPalette::Window, windowGrey},
        {QPalette::WindowText, white},
        {QPalette::Base, baseBlack},
        {QPalette::AlternateBase, windowGrey},
        {QPalette::ToolTipBase, accentBlue},
        {QPalette::ToolTipText, white},
        {QPalette::Text, white},
        {QPalette::Button, windowGrey},
        {QPalette::ButtonText, white},
        {QPalette::Link, accentBlue},
        {QPalette::Highlight, accentBlue},
        {QPalette::HighlightedText, black},
    };
    // Keyed by group and role. The loop enters 12 roles for 3 groups, 36 entries; the lines after
    // it replace four of them and add Light for the disabled group, giving 37. They must follow
    // the loop, which would otherwise overwrite the exceptions.
    QMap<QPair<int, int>, QColor> expected;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const auto &entry : everyGroup)
            expected[{group, entry.first}] = entry.second;
    expected[{QPalette::Active, QPalette::Button}] = QColor(64, 64, 64);
    expected[{QPalette::Disabled, QPalette::ButtonText}] = disabledGrey;
    expected[{QPalette::Disabled, QPalette::WindowText}] = disabledGrey;
    expected[{QPalette::Disabled, QPalette::Text}] = disabledGrey;
    expected[{QPalette::Disabled, QPalette::Light}] = windowGrey;

    const QPalette palette = QApplication::palette();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const auto group = QPalette::ColorGroup(it.key().first);
        const auto role = QPalette::ColorRole(it.key().second);
        const QBrush brush = palette.brush(group, role);
        // The brush style is compared as well, because a brush with another pattern can carry the
        // same colour.
        QVERIFY2(brush.color() == it.value() && brush.style() == Qt::SolidPattern,
                 qPrintable(QStringLiteral("group %1 role %2: %3").arg(group).arg(role).arg(brush.color().name())));
    }
    // Qt can hold separate palettes per widget class, so the general palette being right does not
    // prove that widgets get the disabled grey.
    QCOMPARE(QApplication::palette("QWidget").color(QPalette::Disabled, QPalette::ButtonText), disabledGrey);
    QCOMPARE(qApp->styleSheet(), QLatin1String(darkStyleSheet));
    QCOMPARE(baseStyleName(), QStringLiteral("fusion"));
    // Applying leaves the decision alone.
    QVERIFY(!isDarkTheme());
}

// Written out instead of using QTEST_MAIN, which would create the application before there is a
// chance to call detectDarkSystem() without one. The reset then keeps that early call from
// influencing the tests.
int main(int argc, char **argv)
{
    judgedBeforeApplication = detectDarkSystem();
    resetThemeDecision();
    QApplication app(argc, argv);
    tst_theme test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_theme.moc"
