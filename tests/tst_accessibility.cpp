// SPDX-License-Identifier: GPL-3.0-or-later

// The window as a screen reader meets it: every control in its accessible tree has a name that
// says what it is (never its value), every form label is attached to its control, and the
// combo boxes give their label as name and their choice as value.

#include "settingssandbox.h"
#include "vireoconfig.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

namespace {

struct ExpectedControl
{
    const char *object;
    const char *name;
    const char *description; // empty: none needed
};

// The form's controls in Tab order, with what a screen reader says of them.
const ExpectedControl controls[] = {
    {"ledCheck", "Indicators: LED", ""},
    {"buzzCheck", "Indicators: Buzzer", ""},
    {"emCheck", "RFID Frequencies: 125kHz", ""},
    {"hfCheck", "RFID Frequencies: 13.56MHz", ""},
    {"gainSpin", "Gain", "Receiver gain, from 18 to 48"},
    {"scanCombo", "Scanning Mode", ""},
    {"intervalSpin", "Scan Interval", "Milliseconds between scans, from 0 to 65535"},
    {"ifaceCombo", "Interface", ""},
    {"keyARadio", "Key A", ""},
    {"keyBRadio", "Key B", ""},
    {"keyEdit", "Mifare Classic Key", "12 hexadecimal digits"},
    {"ulevEdit", "Mifare Ultralight / NTAG Key", "8 hexadecimal digits"},
    {"keyplusEdit", "Mifare Plus Key", "32 hexadecimal digits"},
    {"capsCheck", "Capitalize", ""},
    {"uidRadio", "Output: UID", ""},
    {"blockRadio", "Output: Block", ""},
    {"blockSpin", "Block number", "The card's data block to output, from 0 to 255"},
    {"crnlCheck", "Append 'Return'", ""},
    {"uidsakCheck", "SAK", ""},
    {"fmtEdit", "Format", "What the reader types for each card"},
};

bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::SpinBox:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Button:
    case QAccessible::PageTab:
        return true;
    default:
        return false;
    }
}

void collect(QAccessibleInterface *node, QList<QAccessibleInterface *> &out, int depth = 0)
{
    if (!node || depth > 40)
        return;
    out << node;
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), out, depth + 1);
}

QString words(const QString &label)
{
    return label.endsWith(QLatin1Char(':')) ? label.chopped(1) : label;
}

} // namespace

class tst_accessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { enterSettingsSandbox(); }

    void controlsHaveTheirNames_data();
    void controlsHaveTheirNames();
    void noControlIsUnnamed();
    void everyLabelIsAttached();
    void comboBoxesGiveLabelAndChoice();
    void tabOrderFollowsTheForm();
    void shortcutKeys_data();
    void shortcutKeys();
    void f10OpensTheMenuBar();
    void opensAtItsSize();
    void growsForALargeFont();
};

void tst_accessibility::controlsHaveTheirNames_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    for (const ExpectedControl &c : controls)
        QTest::newRow(c.object) << c.object << c.name << c.description;
}

void tst_accessibility::controlsHaveTheirNames()
{
    QFETCH(QString, object);
    QFETCH(QString, name);
    QFETCH(QString, description);

    VireoConfig window;
    auto *widget = window.findChild<QWidget *>(object);
    QVERIFY(widget);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    if (!description.isEmpty())
        QCOMPARE(accessible->text(QAccessible::Description), description);
}

// Walked from the window down, as a screen reader does: no control without a name, and none named
// by its value.
void tst_accessibility::noControlIsUnnamed()
{
    VireoConfig window;
    window.show();
    QList<QAccessibleInterface *> nodes;
    collect(QAccessible::queryAccessibleInterface(&window), nodes);
    QStringList unnamed;
    int controlsSeen = 0;
    for (QAccessibleInterface *node : nodes) {
        // What is not shown is not presented (the tool bar's overflow button, the other output page).
        if (!isControl(node->role()) || node->state().invisible)
            continue;
        ++controlsSeen;
        const QString name = node->text(QAccessible::Name).trimmed();
        const QString value = node->text(QAccessible::Value);
        const bool namedByValue = node->role() != QAccessible::CheckBox && node->role() != QAccessible::RadioButton &&
                                  node->role() != QAccessible::Button && node->role() != QAccessible::PageTab &&
                                  !value.isEmpty() && name == value;
        if (name.isEmpty() || namedByValue) {
            const QObject *object = node->object();
            unnamed << QStringLiteral("%1 (role %2, value \"%3\")")
                           .arg(object ? object->objectName() : QStringLiteral("?"))
                           .arg(int(node->role()))
                           .arg(value);
        }
    }
    QVERIFY(controlsSeen >= 15);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

// A label that names a control is its buddy; a row label over check boxes or radio buttons is
// part of their names instead.
void tst_accessibility::everyLabelIsAttached()
{
    VireoConfig window;
    QStringList loose;
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (!label->text().endsWith(QLatin1Char(':')))
            continue;
        if (label->buddy()) {
            if (label->buddy()->accessibleName() != words(label->text()))
                loose << label->objectName() + QStringLiteral(" names its buddy otherwise");
            continue;
        }
        const QString prefix = words(label->text()) + QStringLiteral(": ");
        const auto buttons = label->parentWidget()->findChildren<QAbstractButton *>();
        const bool inNames = std::any_of(buttons.begin(), buttons.end(), [&](const QAbstractButton *b) {
            return b->accessibleName().startsWith(prefix);
        });
        if (!inNames)
            loose << label->objectName() + QStringLiteral(" (\"") + label->text() + QStringLiteral("\")");
    }
    QVERIFY2(loose.isEmpty(), qPrintable(loose.join(QStringLiteral(", "))));
}

void tst_accessibility::comboBoxesGiveLabelAndChoice()
{
    VireoConfig window;
    for (const char *object : {"scanCombo", "ifaceCombo"}) {
        auto *combo = window.findChild<QComboBox *>(QLatin1String(object));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(combo);
        QCOMPARE(accessible->role(), QAccessible::ComboBox);
        combo->setCurrentIndex(1);
        QCOMPARE(accessible->text(QAccessible::Value), combo->itemText(1));
        QVERIFY(accessible->text(QAccessible::Name) != combo->itemText(1));
        QVERIFY(accessible->actionInterface());
        QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    }
}

// Tab goes through the form's controls in the order the table lists them, tab by tab.
void tst_accessibility::tabOrderFollowsTheForm()
{
    VireoConfig window;
    QStringList order;
    QWidget *first = window.findChild<QWidget *>(QStringLiteral("ledCheck"));
    QWidget *w = first;
    QStringList expected;
    for (const ExpectedControl &c : controls)
        expected << QLatin1String(c.object);
    for (int i = 0; i < 200 && w; ++i) {
        if (expected.contains(w->objectName()) && !order.contains(w->objectName()))
            order << w->objectName();
        w = w->nextInFocusChain();
        if (w == first)
            break;
    }
    QCOMPARE(order, expected);
}

void tst_accessibility::shortcutKeys_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Read") << "actionRead" << QKeySequence(Qt::Key_F5);
    QTest::newRow("Write") << "actionWrite" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W);
    QTest::newRow("Upgrade") << "actionUpgrade" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U);
    QTest::newRow("Open Profile") << "actionOpenProfile" << QKeySequence(QKeySequence::Open);
    QTest::newRow("Save Profile") << "actionSaveProfile" << QKeySequence(QKeySequence::Save);
}

// Each key is its action's; the visible texts stay as they are. The exchange keys reach their
// actions from the window (without a reader they do nothing); the profile keys would open a file
// dialog and are the standard ones.
void tst_accessibility::shortcutKeys()
{
    QFETCH(QString, action);
    QFETCH(QKeySequence, keys);

    VireoConfig window;
    auto *target = window.findChild<QAction *>(action);
    QVERIFY(target);
    QCOMPARE(target->shortcut(), keys);
    QVERIFY(!target->text().contains(QLatin1Char('&')));
    if (action.contains(QLatin1String("Profile")))
        return;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy triggered(target, &QAction::triggered);
    QTest::keySequence(&window, keys);
    QCOMPARE(triggered.size(), 1);
}

void tst_accessibility::f10OpensTheMenuBar()
{
    VireoConfig window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F10);
    QCOMPARE(window.menuBar()->activeAction(), window.menuBar()->actions().first());
}

// At the desktop's usual font the window opens at the form's own size, which at 1.5 times fits a
// 1366 x 768 screen; the tool bar's icons take the style's size.
void tst_accessibility::opensAtItsSize()
{
    VireoConfig window;
    window.show();
    QCOMPARE(window.size(), QSize(482, 462));
    QVERIFY(window.width() * 3 / 2 <= 1366 && window.height() * 3 / 2 <= 768);
    auto *toolBar = window.findChild<QToolBar *>(QStringLiteral("mainToolBar"));
    const int extent = toolBar->style()->pixelMetric(QStyle::PM_ToolBarIconSize, nullptr, toolBar);
    QCOMPARE(toolBar->iconSize(), QSize(extent, extent));
}

// With a 16 point font every tab title and every key digit shows (the key editors keep the
// system's fixed-width font, which follows the application's where the platform has none).
void tst_accessibility::growsForALargeFont()
{
    const QFont usual = QApplication::font();
    QFont large = usual;
    large.setPointSize(16);
    QApplication::setFont(large);
    {
        VireoConfig window;
        window.show();
        QVERIFY(window.width() >= 482 && window.height() >= 462);
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        // Narrower than its size hint, the bar would cut its titles or scroll them.
        const QTabBar *bar = tabs->tabBar();
        QVERIFY2(bar->width() >= bar->sizeHint().width(), qPrintable(QString::number(bar->width())));
        tabs->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("authTab")));
        QApplication::processEvents();
        // For the documentation: VIREO_LARGE_FONT_SHOT=<file.png> keeps a picture of the window.
        const QString shot = qEnvironmentVariable("VIREO_LARGE_FONT_SHOT");
        if (!shot.isEmpty())
            QVERIFY(window.grab().save(shot));
        for (const char *name : {"keyEdit", "ulevEdit", "keyplusEdit"}) {
            auto *edit = window.findChild<QLineEdit *>(QLatin1String(name));
            QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->text()) < edit->contentsRect().width(), name);
        }
    }
    QApplication::setFont(usual);
}

QTEST_MAIN(tst_accessibility)
#include "tst_accessibility.moc"
