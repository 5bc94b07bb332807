// SPDX-License-Identifier: GPL-3.0-or-later

// The main window's form as setupUi builds it on a bare main window: every
// object with its name, class, place, layout, range, initial state, text,
// menu and tool-bar entry. The real window must hold the same objects.

#include "settingssandbox.h"
#include "ui_vireoconfig.h"
#include "vireoconfig.h"

#include <QtTest>

#include <memory>

namespace {

// The class name is compared as text with the object's own meta-object, so it must be the most
// derived class: a QHexLineEdit entered here as QLineEdit fails. An object added to the form needs
// a row here, or noUnexpectedNamedObjects fails.
struct NamedObject
{
    // Serves both as the search key for findChildren and as the label of the test row.
    const char *name;
    const char *className;
};

// Every object of the form, in creation order.
const NamedObject formObjects[] = {
    {"actionExit", "QAction"},
    {"actionAbout", "QAction"},
    {"actionAbout_Qt", "QAction"},
    {"actionRead", "QAction"},
    {"actionWrite", "QAction"},
    {"actionUpgrade", "QAction"},
    {"actionEnglish", "QAction"},
    {"actionRussian", "QAction"},
    {"centralWidget", "QWidget"},
    {"verticalLayout_2", "QVBoxLayout"},
    {"horizontalLayout_7", "QHBoxLayout"},
    {"deviceInfoLabel", "QLabel"},
    {"tabWidget", "QTabWidget"},
    {"generalTab", "QWidget"},
    {"formLayout", "QFormLayout"},
    {"label_7", "QLabel"},
    {"horizontalLayout_4", "QHBoxLayout"},
    {"ledCheck", "QCheckBox"},
    {"buzzCheck", "QCheckBox"},
    {"label_5", "QLabel"},
    {"horizontalLayout_5", "QHBoxLayout"},
    {"emCheck", "QCheckBox"},
    {"hfCheck", "QCheckBox"},
    {"gainSpin", "QSpinBox"},
    {"scanCombo", "QComboBox"},
    {"intervalSpin", "QSpinBox"},
    {"ifaceCombo", "QComboBox"},
    {"label_2", "QLabel"},
    {"label_8", "QLabel"},
    {"label", "QLabel"},
    {"label_6", "QLabel"},
    {"authTab", "QWidget"},
    {"verticalLayout_3", "QVBoxLayout"},
    {"keyGroup", "QGroupBox"},
    {"horizontalLayout_6", "QHBoxLayout"},
    {"keyARadio", "QRadioButton"},
    {"keyBRadio", "QRadioButton"},
    {"keyEdit", "QHexLineEdit"},
    {"ulevGroup", "QGroupBox"},
    {"horizontalLayout", "QHBoxLayout"},
    {"ulevEdit", "QHexLineEdit"},
    {"plusBox", "QGroupBox"},
    {"horizontalLayout_2", "QHBoxLayout"},
    {"keyplusEdit", "QHexLineEdit"},
    {"formatTab", "QWidget"},
    {"verticalLayout_4", "QVBoxLayout"},
    {"capsCheck", "QCheckBox"},
    {"outputFormatSelector", "QStackedWidget"},
    {"stubPage", "QWidget"},
    {"legacyOutputWidget", "QWidget"},
    {"gridLayout", "QGridLayout"},
    {"label_3", "QLabel"},
    {"uidRadio", "QRadioButton"},
    {"blockRadio", "QRadioButton"},
    {"blockSpin", "QSpinBox"},
    {"crnlCheck", "QCheckBox"},
    {"uidsakCheck", "QCheckBox"},
    {"formatEditorWidget", "QWidget"},
    {"verticalLayout", "QVBoxLayout"},
    {"label_4", "QLabel"},
    {"fmtEdit", "QLineEdit"},
    {"menuBar", "QMenuBar"},
    {"menuFile", "QMenu"},
    {"menuHelp", "QMenu"},
    {"menuTools", "QMenu"},
    {"menuLanguage", "QMenu"},
    {"mainToolBar", "QToolBar"},
    {"statusBar", "QStatusBar"},
};

// One row is one text lookup, not one object: actionRead has a row for its text and one for its
// tool tip. texts() uses the rows one by one, textsAreSetInTableOrder() uses them as a sequence,
// so moving a row breaks only the latter.
struct TextRow
{
    // "VireoConfig" stands for the window itself, which a search among the window's descendants
    // can't find; texts() handles that name apart.
    const char *object;
    // Either a real Qt property or one of the made-up names that textOf() resolves: "item0" and
    // "item1" for combo box entries, "tab:<page>" for the title of a tab.
    const char *property;
    // The untranslated source text. It is both what an untranslated form shows and the key handed
    // to the translators, so it has to match to the letter.
    const char *text;
};

// Every text of the form, in the order retranslateUi sets them.
const TextRow formTexts[] = {
    {"VireoConfig", "windowTitle", "Vireo Config"},
    {"actionExit", "text", "Exit"},
    {"actionExit", "toolTip", "Close the application"},
    {"actionAbout", "text", "About"},
    {"actionAbout_Qt", "text", "About Qt"},
    {"actionRead", "text", "Read"},
    {"actionRead", "toolTip", "Read the configuration from the device.\nAll the current changes will be lost!"},
    {"actionWrite", "text", "Write"},
    {"actionWrite", "toolTip", "Write the configuration to the device"},
    {"actionUpgrade", "text", "Upgrade"},
    {"actionUpgrade", "toolTip", "Put the device into the firmware upgrade mode"},
    {"actionEnglish", "text", "English"},
    {"actionRussian", "text", "Russian"},
    {"deviceInfoLabel", "text", "Device: not connected"},
    {"label_7", "text", "Indicators:"},
    {"ledCheck", "text", "LED"},
    {"buzzCheck", "text", "Buzzer"},
    {"label_5", "text", "RFID Frequencies:"},
    {"emCheck", "text", "125kHz"},
    {"hfCheck", "text", "13.56MHz"},
    {"scanCombo", "item0", "Automatic"},
    {"scanCombo", "item1", "Manual"},
    {"intervalSpin", "suffix", "ms"},
    {"ifaceCombo", "item0", "HID"},
    {"ifaceCombo", "item1", "CDC"},
    {"label_2", "text", "Gain:"},
    {"label_8", "text", "Scanning Mode:"},
    {"label", "text", "Scan Interval:"},
    {"label_6", "text", "Interface:"},
    {"tabWidget", "tab:generalTab", "General"},
    {"keyGroup", "title", "Mifare Classic Key"},
    {"keyARadio", "text", "A"},
    {"keyBRadio", "text", "B"},
    {"ulevGroup", "title", "Mifare Ultralight / NTAG Key"},
    {"plusBox", "title", "Mifare Plus Key"},
    {"tabWidget", "tab:authTab", "Authentication"},
    {"capsCheck", "text", "Capitalize"},
    {"label_3", "text", "Output:"},
    {"uidRadio", "text", "UID"},
    {"blockRadio", "text", "Block:"},
    {"crnlCheck", "text", "Append 'Return'"},
    {"uidsakCheck", "text", "SAK"},
    {"label_4", "text", "Format:"},
    {"tabWidget", "tab:formatTab", "Output Format"},
    {"menuFile", "title", "File"},
    {"menuHelp", "title", "Help"},
    {"menuTools", "title", "Tools"},
    {"menuLanguage", "title", "Language"},
    {"mainToolBar", "windowTitle", "Tools"},
};

// Records the source texts looked up in the window's context, in order.
class LookupRecorder : public QTranslator
{
public:
    // Mutable because translate() is const in QTranslator. A list rather than a set, since order
    // and repeats count: "Tools" is looked up twice, for menuTools and for mainToolBar.
    mutable QStringList sources;

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // Qt's own classes look up texts in their own contexts; letting those in would make the
        // list depend on Qt instead of on the form.
        if (qstrcmp(context, "VireoConfig") == 0)
            sources << QString::fromUtf8(sourceText);
        // A null string means "no translation here", so the lookup goes on and the form still gets
        // its source text.
        return QString();
    }
    // No translation file is loaded, so the base class would report this translator as empty; the
    // override presents it as one with content.
    bool isEmpty() const override { return false; }
};

// Makes every lookup visible: "[context]source".
class ContextTagger : public QTranslator
{
public:
    // With this installed, "Exit" looked up by the form becomes "[VireoConfig]Exit". A text that
    // was set without a lookup stays untagged, and one looked up in another context carries the
    // wrong tag, so both show up in texts().
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return QLatin1Char('[') + QLatin1String(context) + QLatin1Char(']') + QString::fromUtf8(sourceText);
    }
    bool isEmpty() const override { return false; }
};

// The form without the program's window class, so whatever a test sees here is the work of setupUi
// alone. The window owns the widgets; `ui` only holds pointers to them, which are valid as long as
// the window lives.
struct Form
{
    QMainWindow window;
    Ui::VireoConfig ui;
    // Runs in the constructor body, when both members exist. The texts are looked up here too, so
    // a translator has to be installed before a Form is built to have an effect on it.
    Form() { ui.setupUi(&window); }
};

// Names that Qt gives its own helper objects inside the widgets.
bool isQtHelper(const QString &name)
{
    // Objects matched here are left out of the checks for unexpected names, states and texts. A
    // form object without a name, or with one starting with "qt_", would therefore slip through
    // those checks unnoticed.
    return name.isEmpty() || name.startsWith(QLatin1String("qt_")) || name == QLatin1String("_layout") ||
           name == QLatin1String("ScrollLeftButton") || name == QLatin1String("ScrollRightButton");
}

// Turns a layout item into a word that the expected lists can hold. Spacers have no object name
// and empty cells have no item, so both get a fixed mark in angle brackets.
QString itemName(QLayoutItem *item)
{
    // QFormLayout::itemAt gives null for a cell that holds nothing; the mark makes that a readable
    // mismatch in layouts() instead of a crash.
    if (!item)
        return QStringLiteral("<none>");
    if (item->widget())
        return item->widget()->objectName();
    if (item->layout())
        return item->layout()->objectName();
    // An item that is neither a widget nor a layout is a spacer.
    return QStringLiteral("<spacer>");
}

// Left, top, right, bottom: the same order as the margin column of layouts_data(), where the
// entries at index 1 and 3 are the ones that may be "d".
QString marginsText(const QMargins &m)
{
    return QStringLiteral("%1,%2,%3,%4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom());
}

// Entries of a menu bar, menu or tool bar: action names, sub-menu names, separators.
QStringList entries(const QWidget *container)
{
    QStringList names;
    // actions() lists the entries in the order in which they are shown, which differs from the
    // order of creation that childOrder() reports.
    for (QAction *action : container->actions()) {
        // Separators are tested first because they are actions as well. An entry that opens a
        // sub-menu is reported by the name of the menu, as the form names the menu and not the
        // action behind it.
        if (action->isSeparator())
            names << QStringLiteral("separator");
        else if (action->menu())
            names << action->menu()->objectName();
        else
            names << action->objectName();
    }
    return names;
}

// Named children of `parent` of the given kind, in the order they were created.
template <typename T> QStringList childOrder(const QObject *parent)
{
    QStringList names;
    // children() holds direct children only and appends each new one at the end, so its order is
    // the order of creation as long as nothing is raised, lowered or given a new parent.
    for (QObject *child : parent->children()) {
        // The cast picks the kind: asked for QWidget on generalTab, it passes over the layouts,
        // which are children of the page too.
        if (qobject_cast<T *>(child) && !isQtHelper(child->objectName()))
            names << child->objectName();
    }
    return names;
}

// Reads a text by the property name used in formTexts. The made-up names need an object of the
// fitting class, a combo box for "item0" or "item1" and a tab widget for "tab:", because the
// result of the cast is used directly.
QString textOf(QObject *object, const QString &property)
{
    // The last character is the index: "item1" gives 1, the second entry.
    if (property == QLatin1String("item0") || property == QLatin1String("item1"))
        return qobject_cast<QComboBox *>(object)->itemText(property.right(1).toInt());
    if (property.startsWith(QLatin1String("tab:"))) {
        auto *tabs = qobject_cast<QTabWidget *>(object);
        // For "tab:generalTab", mid(4) leaves "generalTab"; the page of that name is found and its
        // index, 0, leads to "General". A page that isn't there gives index -1 and so an empty
        // title.
        return tabs->tabText(tabs->indexOf(tabs->findChild<QWidget *>(property.mid(4))));
    }
    const QVariant value = object->property(property.toLatin1());
    // An unknown property gives an invalid value. The mark keeps a misspelt property name apart
    // from a text that is really empty.
    return value.isValid() ? value.toString() : QStringLiteral("<no such property>");
}

} // namespace

// Qt Test runs the slots in the order in which they are declared, and most of them read the same
// shared form. A test that changes a form therefore builds one of its own or, like ranges(), puts
// the values back.
class tst_form : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Qt Test pairs a slot with the one of the same name ending in "_data" and runs it once for
    // each row that slot adds.
    void everyObjectHasItsNameAndClass_data();
    void everyObjectHasItsNameAndClass();
    void noUnexpectedNamedObjects();
    void realWindowHoldsTheSameObjects();
    void creationOrder();

    void layouts_data();
    void layouts();
    void generalPageRows();
    void legacyOutputCells();
    void spacer();

    void windowAndBars();
    void stateAfterSetup();
    void ranges();
    void menusAndToolBar_data();
    void menusAndToolBar();

    void texts_data();
    void texts();
    void textsAreSetInTableOrder();
    void noOtherTextsOrShortcuts();
    void existingObjectNameIsKept();
    void blockNumberFollowsItsRadioButton();
    void radioPairsExcludeEachOther();

private:
    // The form with its source texts, built once and shared by the tests.
    std::unique_ptr<Form> form;
    // The same form built under ContextTagger; texts() compares it with `form`. Both are destroyed
    // with the test object, while the QApplication made by QTEST_MAIN still exists, as widgets
    // require.
    std::unique_ptr<Form> tagged;
};

void tst_form::initTestCase()
{
    enterSettingsSandbox();
    // Built before the tagger is installed, so that it keeps the plain source texts.
    form.reset(new Form);

    ContextTagger tagger;
    // The tagger is needed only while the second form is being built. Installing and removing a
    // translator sends language change events, but a bare QMainWindow doesn't look its texts up
    // again, so `form` stays plain and `tagged` keeps its tags.
    QCoreApplication::installTranslator(&tagger);
    tagged.reset(new Form);
    QCoreApplication::removeTranslator(&tagger);
}

void tst_form::everyObjectHasItsNameAndClass_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    for (const NamedObject &object : formObjects)
        QTest::newRow(object.name) << object.name << object.className;
}

void tst_form::everyObjectHasItsNameAndClass()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    // The search covers the whole object tree, so a size of 1 shows both that the object exists
    // and that its name is not used twice.
    const QList<QObject *> found = form->window.findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
}

// The reverse of everyObjectHasItsNameAndClass: that one finds what is missing from the form, this
// one what the table doesn't list.
void tst_form::noUnexpectedNamedObjects()
{
    QStringList expected;
    for (const NamedObject &object : formObjects)
        expected << QLatin1String(object.name);
    QStringList present;
    // findChildren leaves out the window itself, which is why its name is checked separately at
    // the end.
    for (QObject *object : form->window.findChildren<QObject *>()) {
        if (!isQtHelper(object->objectName()))
            present << object->objectName();
    }
    // The search walks the tree while the table follows creation, so both are sorted before they
    // are compared. Repeats are kept, so a second object with a known name makes the lists differ.
    expected.sort();
    present.sort();
    QCOMPARE(present, expected);
    QCOMPARE(form->window.objectName(), QStringLiteral("VireoConfig"));
}

// Checks in one direction only: further named objects in the real window are no failure, but a
// second one with a name from the table is.
void tst_form::realWindowHoldsTheSameObjects()
{
    VireoConfig window;
    QCOMPARE(window.objectName(), QStringLiteral("VireoConfig"));
    for (const NamedObject &object : formObjects) {
        const QList<QObject *> found = window.findChildren<QObject *>(QLatin1String(object.name));
        // The loop has no row labels, so the name is passed as the message to tell which object
        // failed.
        QVERIFY2(found.size() == 1, object.name);
        QCOMPARE(found.first()->metaObject()->className(), object.className);
    }
}

// Creation order decides the default order in which Tab moves the focus, and it isn't the order on
// screen: gainSpin is created before label_2, although the label stands in front of it.
void tst_form::creationOrder()
{
    const Ui::VireoConfig &ui = form->ui;
    QCOMPARE(childOrder<QAction>(&form->window),
             QString("actionExit actionAbout actionAbout_Qt actionRead actionWrite actionUpgrade actionEnglish "
                     "actionRussian")
                 .split(' '));
    QCOMPARE(childOrder<QWidget>(ui.generalTab),
             QString("label_7 ledCheck buzzCheck label_5 emCheck hfCheck gainSpin scanCombo intervalSpin ifaceCombo "
                     "label_2 label_8 label label_6")
                 .split(' '));
    QCOMPARE(childOrder<QWidget>(ui.legacyOutputWidget),
             QString("label_3 uidRadio blockRadio blockSpin crnlCheck uidsakCheck").split(' '));
    // The bar shows menuTools before menuHelp, see menusAndToolBar_data(); only the creation runs
    // this way round.
    QCOMPARE(childOrder<QWidget>(ui.menuBar), QString("menuFile menuHelp menuTools").split(' '));
    QCOMPARE(childOrder<QWidget>(ui.menuTools), QStringList{"menuLanguage"});
    QCOMPARE(childOrder<QWidget>(ui.keyGroup), QString("keyARadio keyBRadio keyEdit").split(' '));
    QCOMPARE(childOrder<QWidget>(ui.formatEditorWidget), QString("label_4 fmtEdit").split(' '));
}

void tst_form::layouts_data()
{
    QTest::addColumn<QString>("name");
    // The QObject parent: the widget that carries the layout, or the enclosing layout for a nested
    // one.
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("margins");
    // What itemName() gives for each item, joined by spaces.
    QTest::addColumn<QString>("items");

    // "nested": margins left at a nested layout's default; "d": the style's default.
    QTest::newRow("verticalLayout_2") << "verticalLayout_2"
                                      << "centralWidget"
                                      << "11,11,11,11"
                                      << "horizontalLayout_7 tabWidget";
    QTest::newRow("horizontalLayout_7") << "horizontalLayout_7"
                                        << "verticalLayout_2"
                                        << "nested"
                                        << "deviceInfoLabel";
    // Label, then field, for each of the six rows. The first two fields are nested layouts and
    // appear by the layout's name; their check boxes are listed in the rows for those layouts.
    QTest::newRow("formLayout") << "formLayout"
                                << "generalTab"
                                << "11,11,11,11"
                                << "label_7 horizontalLayout_4 label_5 horizontalLayout_5 label_2 gainSpin label_8 "
                                   "scanCombo label intervalSpin label_6 ifaceCombo";
    QTest::newRow("horizontalLayout_4") << "horizontalLayout_4"
                                        << "formLayout"
                                        << "nested"
                                        << "ledCheck buzzCheck";
    QTest::newRow("horizontalLayout_5") << "horizontalLayout_5"
                                        << "formLayout"
                                        << "nested"
                                        << "emCheck hfCheck";
    QTest::newRow("verticalLayout_3") << "verticalLayout_3"
                                      << "authTab"
                                      << "11,11,11,11"
                                      << "keyGroup ulevGroup plusBox";
    QTest::newRow("horizontalLayout_6") << "horizontalLayout_6"
                                        << "keyGroup"
                                        << "11,11,11,11"
                                        << "keyARadio keyBRadio keyEdit";
    QTest::newRow("horizontalLayout") << "horizontalLayout"
                                      << "ulevGroup"
                                      << "11,11,11,11"
                                      << "ulevEdit";
    QTest::newRow("horizontalLayout_2") << "horizontalLayout_2"
                                        << "plusBox"
                                        << "11,11,11,11"
                                        << "keyplusEdit";
    QTest::newRow("verticalLayout_4") << "verticalLayout_4"
                                      << "formatTab"
                                      << "11,11,11,11"
                                      << "capsCheck outputFormatSelector";
    // Left and right are fixed at 0, only top and bottom come from the style.
    QTest::newRow("gridLayout") << "gridLayout"
                                << "legacyOutputWidget"
                                << "0,d,0,d"
                                << "label_3 uidRadio blockRadio blockSpin crnlCheck uidsakCheck";
    QTest::newRow("verticalLayout") << "verticalLayout"
                                    << "formatEditorWidget"
                                    << "0,d,0,d"
                                    << "label_4 fmtEdit <spacer>";
}

void tst_form::layouts()
{
    QFETCH(QString, name);
    QFETCH(QString, owner);
    QFETCH(QString, margins);
    QFETCH(QString, items);

    // Nested layouts are found as well, because a nested layout is a QObject child of the layout
    // around it.
    auto *layout = form->window.findChild<QLayout *>(name);
    QVERIFY(layout);
    QCOMPARE(layout->parent()->objectName(), owner);
    QCOMPARE(layout->spacing(), 6);
    // For grid and form layouts, spacing() gives a number only when both directions agree and -1
    // otherwise; the two directions are also checked one by one.
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        QCOMPARE(grid->horizontalSpacing(), 6);
        QCOMPARE(grid->verticalSpacing(), 6);
    }
    if (auto *formLayout = qobject_cast<QFormLayout *>(layout)) {
        QCOMPARE(formLayout->horizontalSpacing(), 6);
        QCOMPARE(formLayout->verticalSpacing(), 6);
    }

    // parentWidget() climbs through enclosing layouts to the widget, while parent() stops at the
    // next object up. The two differ just when the layout sits inside another one.
    if (margins == QLatin1String("nested")) {
        // A nested layout has no margins of its own.
        QVERIFY(!layout->parentWidget() || layout->parent() != layout->parentWidget());
        QCOMPARE(marginsText(layout->contentsMargins()), QStringLiteral("0,0,0,0"));
    } else {
        QWidget *widget = layout->parentWidget();
        const QStyle *style = widget->style();
        // The style's margins vary with platform and style, so they are asked for at run time, for
        // the widget that carries the layout.
        const QString top = QString::number(style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, widget));
        const QString bottom = QString::number(style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, widget));
        // With a style that uses 9 at top and bottom, "0,d,0,d" becomes "0,9,0,9"; "11,11,11,11"
        // passes through unchanged.
        QStringList expected = margins.split(QLatin1Char(','));
        if (expected[1] == QLatin1String("d"))
            expected[1] = top;
        if (expected[3] == QLatin1String("d"))
            expected[3] = bottom;
        QCOMPARE(marginsText(layout->contentsMargins()), expected.join(QLatin1Char(',')));
    }

    QStringList present;
    for (int i = 0; i < layout->count(); ++i)
        present << itemName(layout->itemAt(i));
    // The form layout stores its items in the order they were set, row by row here.
    if (auto *formLayout = qobject_cast<QFormLayout *>(layout)) {
        present.clear();
        for (int row = 0; row < formLayout->rowCount(); ++row)
            present << itemName(formLayout->itemAt(row, QFormLayout::LabelRole))
                    << itemName(formLayout->itemAt(row, QFormLayout::FieldRole));
    }
    QCOMPARE(present.join(QLatin1Char(' ')), items);
}

void tst_form::generalPageRows()
{
    QFormLayout *layout = form->ui.formLayout;
    QCOMPARE(layout->rowCount(), 6);
    // Without a policy of its own a form layout takes the one of the style, so this has to be set
    // for the fields to grow alike on each platform.
    QCOMPARE(layout->fieldGrowthPolicy(), QFormLayout::AllNonFixedFieldsGrow);
    // The field of the first row is a layout, so its item has no widget; the last row holds the
    // combo box directly.
    QCOMPARE(layout->itemAt(0, QFormLayout::FieldRole)->layout(), form->ui.horizontalLayout_4);
    QCOMPARE(layout->itemAt(5, QFormLayout::FieldRole)->widget(), form->ui.ifaceCombo);
    // Null for a row that is split into label and field; an item here would mean that it spans
    // both columns.
    QVERIFY(!layout->itemAt(0, QFormLayout::SpanningRole));
}

void tst_form::legacyOutputCells()
{
    struct Cell
    {
        QWidget *widget;
        int row, column, rowSpan, columnSpan;
    };
    const Ui::VireoConfig &ui = form->ui;
    // Row 1 holds two check boxes, each two columns wide: uidsakCheck starts at column 0, below
    // label_3 and uidRadio, and crnlCheck at column 2, below blockRadio and blockSpin.
    const Cell cells[] = {
        {ui.label_3, 0, 0, 1, 1},   {ui.uidRadio, 0, 1, 1, 1},  {ui.blockRadio, 0, 2, 1, 1},
        {ui.blockSpin, 0, 3, 1, 1}, {ui.crnlCheck, 1, 2, 1, 2}, {ui.uidsakCheck, 1, 0, 1, 2},
    };
    for (const Cell &cell : cells) {
        int row, column, rowSpan, columnSpan;
        ui.gridLayout->getItemPosition(ui.gridLayout->indexOf(cell.widget), &row, &column, &rowSpan, &columnSpan);
        // Compared as one list, so that a wrong span is caught along with a wrong row or column.
        QCOMPARE(QVector<int>({row, column, rowSpan, columnSpan}),
                 QVector<int>({cell.row, cell.column, cell.rowSpan, cell.columnSpan}));
    }
    QCOMPARE(ui.label_3->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
}

// A spacer item is no QObject and can't be searched for by name, so it is reached through the
// pointer in `ui`.
void tst_form::spacer()
{
    QSpacerItem *spacer = form->ui.verticalSpacer;
    QVERIFY(spacer);
    // Index 2 comes after label_4 and fmtEdit. The expanding vertical policy lets the spacer take
    // the free height below them, which keeps both at the top of the page.
    QCOMPARE(form->ui.verticalLayout->itemAt(2)->spacerItem(), spacer);
    QCOMPARE(spacer->sizeHint(), QSize(20, 40));
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

void tst_form::windowAndBars()
{
    const Ui::VireoConfig &ui = form->ui;
    QMainWindow &window = form->window;
    QCOMPARE(window.size(), QSize(482, 462));
    QCOMPARE(window.centralWidget(), ui.centralWidget);
    // menuBar() and statusBar() create a bar when the window has none, so only the comparison with
    // the form's own pointer shows that the right one was installed.
    QCOMPARE(window.menuBar(), ui.menuBar);
    QCOMPARE(window.statusBar(), ui.statusBar);
    // The geometry as setupUi sets it. The form is never shown, so the main window's layout has
    // not yet had to place the bar.
    QCOMPARE(ui.menuBar->geometry(), QRect(0, 0, 482, 27));
    QCOMPARE(ui.menuBar->parent(), &window);
    QCOMPARE(ui.mainToolBar->parent(), &window);
    QCOMPARE(window.toolBarArea(ui.mainToolBar), Qt::TopToolBarArea);
    QCOMPARE(ui.menuLanguage->parent(), ui.menuTools);

    QCOMPARE(ui.tabWidget->count(), 3);
    QCOMPARE(ui.tabWidget->widget(0), ui.generalTab);
    QCOMPARE(ui.tabWidget->widget(1), ui.authTab);
    QCOMPARE(ui.tabWidget->widget(2), ui.formatTab);
    QCOMPARE(ui.tabWidget->currentIndex(), 0);
    // The page order matters to code that selects a page by its index: 0 is the empty page, 1 the
    // radio buttons and check boxes, 2 the format line.
    QCOMPARE(ui.outputFormatSelector->count(), 3);
    QCOMPARE(ui.outputFormatSelector->widget(0), ui.stubPage);
    QCOMPARE(ui.outputFormatSelector->widget(1), ui.legacyOutputWidget);
    QCOMPARE(ui.outputFormatSelector->widget(2), ui.formatEditorWidget);
    QCOMPARE(ui.outputFormatSelector->currentIndex(), 0);
    QCOMPARE(ui.stubPage->children().size(), 0);

    // The pattern keeps to the form's own actions; those that Qt makes for menus and for the tool
    // bar don't have such a name.
    for (QAction *action : window.findChildren<QAction *>(QRegularExpression(QStringLiteral("^action")))) {
        QVERIFY2(!action->isCheckable(), qPrintable(action->objectName()));
        QVERIFY2(action->icon().isNull(), qPrintable(action->objectName()));
        QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->objectName()));
        QCOMPARE(action->parent(), &window);
    }
}

// Needs the shared form untouched, so the tests before it only read, and ranges(), which follows,
// returns the spin boxes to the values expected here.
void tst_form::stateAfterSetup()
{
    const Ui::VireoConfig &ui = form->ui;
    // Everything is enabled but the two front ends.
    for (QWidget *widget : form->window.findChildren<QWidget *>()) {
        if (isQtHelper(widget->objectName()))
            continue;
        const bool frontEnd = widget == ui.emCheck || widget == ui.hfCheck;
        // Exactly one of the two must hold: a front end has to be disabled and any other widget
        // enabled. isEnabled() also takes the parents into account, so a disabled page would show
        // up through its children.
        QVERIFY2(widget->isEnabled() != frontEnd, qPrintable(widget->objectName()));
    }
    for (QCheckBox *check : form->window.findChildren<QCheckBox *>())
        QVERIFY2(!check->isChecked(), qPrintable(check->objectName()));
    QVERIFY(ui.keyARadio->isChecked());
    QVERIFY(!ui.keyBRadio->isChecked());
    QVERIFY(ui.uidRadio->isChecked());
    QVERIFY(!ui.blockRadio->isChecked());
    // The lower end of the range of 18 to 48: a spin box starts at 0 and is moved up when its
    // minimum is set above that.
    QCOMPARE(ui.gainSpin->value(), 18);
    QCOMPARE(ui.intervalSpin->value(), 0);
    QCOMPARE(ui.blockSpin->value(), 0);
    QCOMPARE(ui.scanCombo->currentIndex(), 0);
    QCOMPARE(ui.ifaceCombo->currentIndex(), 0);
    for (QComboBox *combo : {ui.scanCombo, ui.ifaceCombo}) {
        QCOMPARE(combo->count(), 2);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(combo->itemIcon(i).isNull());
            // Without data of their own, the entries can be told apart only by index or text, and
            // the text changes with the language.
            QVERIFY(!combo->itemData(i).isValid());
        }
    }
    QVERIFY(!ui.keyGroup->isCheckable());
    QVERIFY(!ui.ulevGroup->isCheckable());
    QVERIFY(!ui.plusBox->isCheckable());
    QVERIFY(ui.fmtEdit->text().isEmpty());
    // Compared with a new QLineEdit, so that the test states "not limited by the form" without
    // writing down Qt's default.
    QCOMPARE(ui.fmtEdit->maxLength(), QLineEdit().maxLength());
    QVERIFY(!ui.fmtEdit->validator());
    // The key editors keep their own default of 4 bytes until the window sets them.
    for (QLineEdit *key : {ui.keyEdit, ui.ulevEdit, ui.keyplusEdit})
        QCOMPARE(key->text(), QStringLiteral("FFFFFFFF"));
    QVERIFY(ui.mainToolBar->isEnabled());
}

void tst_form::ranges()
{
    const Ui::VireoConfig &ui = form->ui;
    struct Range
    {
        QSpinBox *spin;
        int minimum, maximum;
    };
    // Besides the limits themselves, the loop tries one step beyond each end. setValue() pulls
    // such a value back into the range: for gainSpin 17 becomes 18 and 49 becomes 48.
    for (const Range &r : {Range{ui.gainSpin, 18, 48}, Range{ui.intervalSpin, 0, 65535}, Range{ui.blockSpin, 0, 255}}) {
        QCOMPARE(r.spin->minimum(), r.minimum);
        QCOMPARE(r.spin->maximum(), r.maximum);
        QCOMPARE(r.spin->singleStep(), 1);
        r.spin->setValue(r.minimum - 1);
        QCOMPARE(r.spin->value(), r.minimum);
        r.spin->setValue(r.maximum + 1);
        QCOMPARE(r.spin->value(), r.maximum);
    }
    // text() includes the suffix, so this also shows that no space comes between number and unit.
    ui.intervalSpin->setValue(100);
    QCOMPARE(ui.intervalSpin->text(), QStringLiteral("100ms"));
    // The form is shared, so the spin boxes go back to the values they had after setup.
    ui.gainSpin->setValue(18);
    ui.intervalSpin->setValue(0);
    ui.blockSpin->setValue(0);
}

void tst_form::menusAndToolBar_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("items");

    // The order on screen, with Tools before Help, unlike the order of creation.
    QTest::newRow("menuBar") << "menuBar"
                             << "menuFile menuTools menuHelp";
    QTest::newRow("menuFile") << "menuFile"
                              << "actionExit";
    QTest::newRow("menuTools") << "menuTools"
                               << "actionRead actionWrite separator actionUpgrade separator menuLanguage";
    QTest::newRow("menuLanguage") << "menuLanguage"
                                  << "actionEnglish actionRussian";
    QTest::newRow("menuHelp") << "menuHelp"
                              << "actionAbout actionAbout_Qt";
    // The tool bar shares its actions with the menus, so disabling one of them affects both
    // places.
    QTest::newRow("mainToolBar") << "mainToolBar"
                                 << "actionRead actionWrite separator actionUpgrade separator actionExit";
}

void tst_form::menusAndToolBar()
{
    QFETCH(QString, container);
    QFETCH(QString, items);
    auto *widget = form->window.findChild<QWidget *>(container);
    QVERIFY(widget);
    QCOMPARE(entries(widget).join(QLatin1Char(' ')), items);
}

void tst_form::texts_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");

    // Object and property together make the label, as in "actionRead toolTip", because neither is
    // unique alone.
    for (const TextRow &row : formTexts)
        QTest::addRow("%s %s", row.object, row.property) << row.object << row.property << row.text;
}

void tst_form::texts()
{
    QFETCH(QString, object);
    QFETCH(QString, property);
    QFETCH(QString, text);

    // findChild looks only at descendants, so the window has to be matched by its own name before
    // the search.
    const auto find = [&object](Form &f) -> QObject * {
        return object == f.window.objectName() ? &f.window : f.window.findChild<QObject *>(object);
    };
    QObject *plain = find(*form);
    QObject *translated = find(*tagged);
    QVERIFY(plain && translated);
    QCOMPARE(textOf(plain, property), text);
    // Every text goes through the translator, in the window's context.
    QCOMPARE(textOf(translated, property), QStringLiteral("[VireoConfig]") + text);
}

void tst_form::textsAreSetInTableOrder()
{
    LookupRecorder recorder;
    QCoreApplication::installTranslator(&recorder);
    {
        // Built and destroyed within the block, so that the recorder is in place for the whole of
        // setupUi and removed after the form is gone.
        Form fresh;
    }
    QCoreApplication::removeTranslator(&recorder);
    QStringList expected;
    for (const TextRow &row : formTexts)
        expected << QString::fromUtf8(row.text);
    // The whole sequence has to match, so a missing, additional or moved lookup fails. This makes
    // formTexts complete: a new text in the form needs a row at the place where it is set.
    QCOMPARE(recorder.sources, expected);
}

void tst_form::noOtherTextsOrShortcuts()
{
    const QStringList withToolTip{"actionExit", "actionRead", "actionWrite", "actionUpgrade"};
    // The window is added by hand, as findChildren doesn't return it.
    QList<QObject *> objects{&form->window};
    objects += form->window.findChildren<QObject *>();
    for (QObject *object : objects) {
        // Unnamed objects are Qt's own helpers (tool buttons copy their action's tool tip).
        const QString name = object->objectName();
        if (isQtHelper(name))
            continue;
        // Actions and widgets have these properties separately, without a common base that offers
        // them; layouts have none and fall through both branches.
        if (auto *action = qobject_cast<QAction *>(object)) {
            if (!withToolTip.contains(name))
                QCOMPARE(action->toolTip(), action->text()); // an unset tool tip falls back to the text
            QVERIFY2(action->statusTip().isEmpty(), qPrintable(name));
            QVERIFY2(action->whatsThis().isEmpty(), qPrintable(name));
            QVERIFY2(action->shortcut().isEmpty(), qPrintable(name));
        } else if (auto *widget = qobject_cast<QWidget *>(object)) {
            QVERIFY2(widget->toolTip().isEmpty(), qPrintable(name));
            QVERIFY2(widget->statusTip().isEmpty(), qPrintable(name));
            QVERIFY2(widget->whatsThis().isEmpty(), qPrintable(name));
        }
    }
    // Setting a button text with an "&" gives the button a shortcut by itself, so this also shows
    // that the texts contain no such mark.
    for (QAbstractButton *button : form->window.findChildren<QAbstractButton *>()) {
        if (!isQtHelper(button->objectName()))
            QVERIFY2(button->shortcut().isEmpty(), qPrintable(button->objectName()));
    }
}

// setupUi names the window only when it has no name yet. The title is still set, because the texts
// are looked up by the form's class name and not by the name of the object.
void tst_form::existingObjectNameIsKept()
{
    QMainWindow window;
    window.setObjectName(QStringLiteral("ownName"));
    Ui::VireoConfig ui;
    ui.setupUi(&window);
    QCOMPARE(window.objectName(), QStringLiteral("ownName"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Vireo Config"));
}

void tst_form::blockNumberFollowsItsRadioButton()
{
    // A form of its own, since the clicks would change what the other tests expect of the shared
    // one.
    Form fresh;
    const Ui::VireoConfig &ui = fresh.ui;
    // Setting up the form does not toggle the radio button, so the spin box starts enabled.
    QVERIFY(ui.blockSpin->isEnabled());
    ui.blockRadio->click();
    QVERIFY(ui.blockSpin->isEnabled());
    // Checking uidRadio unchecks blockRadio, as the two exclude each other, and the spin box
    // follows that change though blockRadio itself was not clicked.
    ui.uidRadio->click();
    QVERIFY(!ui.blockSpin->isEnabled());
    ui.blockRadio->click();
    QVERIFY(ui.blockSpin->isEnabled());
    // The same when code checks either radio button, as the protocol does.
    ui.uidRadio->setChecked(true);
    // setChecked() emits toggled but not clicked, so this fails if the spin box is tied to clicks
    // alone.
    QVERIFY(!ui.blockSpin->isEnabled());
    ui.blockRadio->setChecked(true);
    QVERIFY(ui.blockSpin->isEnabled());
}

void tst_form::radioPairsExcludeEachOther()
{
    Form fresh;
    const Ui::VireoConfig &ui = fresh.ui;
    ui.keyBRadio->click();
    QVERIFY(!ui.keyARadio->isChecked());
    ui.keyARadio->click();
    QVERIFY(!ui.keyBRadio->isChecked());
    // The two pairs are independent of each other.
    ui.blockRadio->click();
    // Radio buttons exclude each other only among those with the same parent. The key pair sits in
    // keyGroup, the output pair in legacyOutputWidget, so choosing a block leaves the key choice
    // alone.
    QVERIFY(ui.keyARadio->isChecked());
    QVERIFY(!ui.uidRadio->isChecked());
}

// Makes a QApplication, which widgets need, before it creates the test object. The moc file is
// included last because the class it describes is defined in this source file and not in a header.
QTEST_MAIN(tst_form)
#include "tst_form.moc"
