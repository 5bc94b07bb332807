// SPDX-License-Identifier: GPL-3.0-or-later

#include "qfonticonengine.h"
#include "qmaterialicon.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QTextItem>
#include <QtTest>

namespace {

// What a painter was asked to draw as text: the characters, the font and the pen.
struct DrawnText
{
    QString text;
    QFont font;
    QColor pen;
};

// A paint engine that produces no pixels and only notes text. It claims all features so that
// QPainter has no cause to emulate anything and hands text over as text items.
class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // QPainter stays inactive if begin() returns false, and then nothing would be recorded.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    // Pixmaps are dropped, so an icon painted by way of a pixmap leaves no entry in drawn, and the
    // text checks on it fail.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override
    {
        // updateState() keeps nothing, so the pen is read from the active painter at the moment of
        // drawing, before the icon code can restore it.
        drawn.append({item.text(), item.font(), painter()->pen().color()});
    }
    Type type() const override { return QPaintEngine::User; }

    QList<DrawnText> drawn;
};

// The device owns its engine, so any painter on it must have ended before the device goes out of
// scope. The engine is mutable because paintEngine() is const yet has to return a non-const
// pointer.
class RecordingDevice : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &engine; }
    mutable RecordingEngine engine;

protected:
    // The values agree with each other: 64 pixels at 96 dpi are 64 / 96 * 25.4 = 16.9 mm, given as
    // 17. The pixel ratio is 1, so font pixel sizes reach the record unscaled.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 64;
        case PdmWidthMM:
        case PdmHeightMM:
            return 17;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // This metric carries the ratio as an integer multiplied by a fixed scale, so the
            // scale itself stands for 1.0.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }
};

// Paints `icon` once and returns what was drawn.
DrawnText paintIcon(const QIcon &icon, QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off, int size = 24)
{
    RecordingDevice device;
    {
        // The inner block destroys the painter, and so ends the painting, before the record is
        // read.
        QPainter painter(&device);
        icon.paint(&painter, QRect(0, 0, size, size), Qt::AlignCenter, mode, state);
    }
    // Only the first text item counts. If nothing was drawn, value(0) gives a default DrawnText
    // with empty text and an invalid pen, so the caller's comparison fails instead of reading past
    // the end.
    return device.engine.drawn.value(0);
}

// Like paintIcon(), but calls the engine directly, so a test can set up glyphs and colours itself
// and no QIcon stands between the requested mode and state and the engine.
DrawnText paintEngine(QFontIconEngine &engine, QIcon::Mode mode, QIcon::State state, int size = 24)
{
    RecordingDevice device;
    {
        QPainter painter(&device);
        engine.paint(&painter, QRect(0, 0, size, size), mode, state);
    }
    return device.engine.drawn.value(0);
}

// Turns the unordered hash into the QMap type used by the expected column, so the two compare
// directly and a failure concerns content, not order.
QMap<QString, uint> sorted(const QHash<QString, uint> &hash)
{
    QMap<QString, uint> map;
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Neither colour is used as an icon colour in these tests, so a pen that has one of them can only
// have taken it from the palette.
const QColor paletteActive(0x12, 0x34, 0x56);
const QColor paletteDisabled(0x65, 0x43, 0x21);

} // namespace

// QTest::addColumn() and QFETCH pass values through QVariant, which needs these types declared as
// metatypes.
Q_DECLARE_METATYPE(QIcon::Mode)
Q_DECLARE_METATYPE(QIcon::State)
using CodepointMap = QMap<QString, uint>;
// The alias is needed because the comma in QMap<QString, uint> would split the macro's argument in
// two.
Q_DECLARE_METATYPE(CodepointMap)

class tst_materialicon : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot before all tests, then runs the others in the order declared here.
    // That order matters, as the tests share QMaterialIcon::instance().
    void initTestCase();

    // Runs first, while the shared object still has its constructor's colours.
    void iconsKeepColoursOfTheirMaking();

    void fontAndListAreLoaded();
    void programIcons_data();
    void programIcons();
    void unknownName();
    void parseCodepoints_data();
    void parseCodepoints();

    void defaultColoursAndBase();
    void setupColors_data();
    void setupColors();

    void pixelSize_data();
    void pixelSize();
    void penColour_data();
    void penColour();
    void pixmapIsDrawnAnew();
    void cloneCopiesEverything();
    void setIconOnActionsAndButtons();
    void explicitColourAndFamily();
};

void tst_materialicon::initTestCase()
{
    // Distinct button-text colours make the palette's part visible in the pen.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, paletteActive);
    // Active and Inactive get the same colour, so the result does not depend on whether a window
    // has the focus.
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, paletteActive);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, paletteDisabled);
    QApplication::setPalette(palette);
    QCOMPARE(QApplication::palette("QWidget").color(QPalette::Disabled, QPalette::ButtonText), paletteDisabled);
}

void tst_materialicon::iconsKeepColoursOfTheirMaking()
{
    // The constructor's On colour is plain Qt::green, which differs from both the light and the
    // dark theme, so the later checks can tell which colours an icon was made with.
    const QIcon early = QMaterialIcon::icon(QStringLiteral("save"));
    QCOMPARE(paintIcon(early).pen, QColor(Qt::black));
    QCOMPARE(paintIcon(early, QIcon::Normal, QIcon::On).pen, QColor(Qt::green));

    QMaterialIcon::instance()->setupColors(true);
    const QIcon dark = QMaterialIcon::icon(QStringLiteral("save"));
    QCOMPARE(paintIcon(dark).pen, QColor(Qt::white));
    QCOMPARE(paintIcon(dark, QIcon::Normal, QIcon::On).pen, QColor(0xA5, 0xD6, 0xA7));
    // Made before the change: still the constructor's colours.
    QCOMPARE(paintIcon(early).pen, QColor(Qt::black));
    QCOMPARE(paintIcon(early, QIcon::Normal, QIcon::On).pen, QColor(Qt::green));

    // A new base reaches only icons made afterwards: the next icon is blue, while the dark one
    // made earlier stays white.
    QMaterialIcon::instance()->setBase(QColor(Qt::blue));
    QCOMPARE(paintIcon(QMaterialIcon::icon(QStringLiteral("save"))).pen, QColor(Qt::blue));
    QCOMPARE(paintIcon(dark).pen, QColor(Qt::white));
    // Leaves the shared object in the light theme, not in its constructed state: Base is black
    // again, but Checked is now #4caf50. explicitColourAndFamily() relies on both.
    QMaterialIcon::instance()->setupColors(false);
}

void tst_materialicon::fontAndListAreLoaded()
{
    const QMaterialIcon *shared = QMaterialIcon::instance();
    QVERIFY(shared->registeredFontId() >= 0);
    QVERIFY(shared->families().contains(QStringLiteral("Material Icons")));
    // A lower bound shows that the list was really read without tying the test to an exact number
    // of icons.
    QVERIFY(shared->codepointMap().size() > 1000);
    QCOMPARE(QMaterialIcon::instance(), shared);
}

void tst_materialicon::programIcons_data()
{
    QTest::addColumn<QString>("name");
    // The codepoints below carry the u suffix because Qt Test rejects a row value whose type
    // differs from its column's.
    QTest::addColumn<uint>("codepoint");
    QTest::newRow("logout") << "logout" << 0xE9BAu;
    QTest::newRow("save") << "save" << 0xE161u;
    QTest::newRow("sync") << "sync" << 0xE627u;
    QTest::newRow("system_update") << "system_update" << 0xE62Au;
}

void tst_materialicon::programIcons()
{
    QFETCH(QString, name);
    QFETCH(uint, codepoint);
    // Starts with the opposite of the expected result, so the check also proves that glyph()
    // writes to it.
    bool found = false;
    QCOMPARE(QMaterialIcon::glyph(name, &found), QChar(ushort(codepoint)));
    QVERIFY(found);
    // The out-parameter may be left out, and the glyph must be the same.
    QCOMPARE(QMaterialIcon::glyph(name), QChar(ushort(codepoint)));

    const DrawnText drawn = paintIcon(QMaterialIcon::icon(name));
    QCOMPARE(drawn.text, QString(QChar(ushort(codepoint))));
    QCOMPARE(drawn.font.family(), QStringLiteral("Material Icons"));
}

void tst_materialicon::unknownName()
{
    // Starts true, so the first failed look-up has to clear it. A miss is reported both by false
    // and by the null character.
    bool found = true;
    QCOMPARE(QMaterialIcon::glyph(QStringLiteral("no_such_icon"), &found), QChar(0));
    QVERIFY(!found);
    QCOMPARE(QMaterialIcon::glyph(QString(), &found), QChar(0));
    QVERIFY(!found);
}

void tst_materialicon::parseCodepoints_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<CodepointMap>("expected");
    QTest::newRow("plain") << QByteArray("save e161\nsync e627\n") << CodepointMap{{"save", 0xE161}, {"sync", 0xE627}};
    // Tabs are trimmed at the ends of a line, and runs of spaces count as one separator.
    QTest::newRow("blanks around and between")
        << QByteArray("  save    e161  \n\tsync e627\t\n") << CodepointMap{{"save", 0xE161}, {"sync", 0xE627}};
    QTest::newRow("one part skipped") << QByteArray("save\nsync e627\n") << CodepointMap{{"sync", 0xE627}};
    QTest::newRow("three parts skipped") << QByteArray("save e161 e162\nsync e627\n") << CodepointMap{{"sync", 0xE627}};
    // Inside a line a tab does not separate, so this line is a single part and is skipped like the
    // one without a codepoint.
    QTest::newRow("tab is no separator") << QByteArray("save\te161\n") << CodepointMap{};
    QTest::newRow("later line wins") << QByteArray("save e161\nsync e627\nsave e162\n")
                                     << CodepointMap{{"save", 0xE162}, {"sync", 0xE627}};
    // A bad number does not drop the line: the name stays known, with codepoint 0.
    QTest::newRow("non-hex gives 0") << QByteArray("save xyz\nsync e627\n")
                                     << CodepointMap{{"save", 0}, {"sync", 0xE627}};
    QTest::newRow("upper-case hex") << QByteArray("save E161\n") << CodepointMap{{"save", 0xE161}};
    QTest::newRow("blank line in between")
        << QByteArray("save e161\n\n   \nsync e627\n") << CodepointMap{{"save", 0xE161}, {"sync", 0xE627}};
    QTest::newRow("no final newline") << QByteArray("save e161") << CodepointMap{{"save", 0xE161}};
    // The literal is split because \0 followed by 61 would be read as one octal escape. The
    // explicit length keeps the constructor from stopping at the NUL. It counts 21 characters and
    // the literal's terminator, so the list ends in a lone NUL, which must add no entry. The cut
    // leaves "save e1", hence 0xE1.
    QTest::newRow("NUL cuts the line") << QByteArray("save e1\0"
                                                     "61\nsync e627\n",
                                                     22)
                                       << CodepointMap{{"save", 0xE1}, {"sync", 0xE627}};
    QTest::newRow("empty") << QByteArray() << CodepointMap{};
}

void tst_materialicon::parseCodepoints()
{
    QFETCH(QByteArray, list);
    QFETCH(CodepointMap, expected);
    // The buffer works on list itself, not on a copy, so the same bytes serve both the parser here
    // and findCodepoint() below.
    QBuffer buffer(&list);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QHash<QString, uint> map;
    QMaterialIcon::parseCodepoints(buffer, map);
    QCOMPARE(sorted(map), expected);

    // The look-up in place that the icons use finds what the map holds, and nothing else.
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        uint codepoint = 0;
        // The return value is checked apart from the codepoint because in the non-hex row the
        // right answer, 0, equals the starting value.
        QVERIFY2(QMaterialIcon::findCodepoint(list, it.key(), &codepoint), qPrintable(it.key()));
        QCOMPARE(codepoint, it.value());
    }
    // In many rows e161 stands in the list as a codepoint, so this shows that only names are
    // matched. A null out-parameter is accepted.
    QVERIFY(!QMaterialIcon::findCodepoint(list, QStringLiteral("e161"), nullptr));
    // An empty name must not match, not even in the row with blank lines.
    QVERIFY(!QMaterialIcon::findCodepoint(list, QString(), nullptr));
}

void tst_materialicon::defaultColoursAndBase()
{
    // A separate instance shows the constructor's colours, which the shared one lost in the first
    // test, and changes made here do not leak into other tests.
    QMaterialIcon own;
    QCOMPARE(own.color(QMaterialIcon::Base), QColor(Qt::black));
    QCOMPARE(own.color(QMaterialIcon::Checked), QColor(Qt::green));
    QCOMPARE(own.color(QMaterialIcon::Success), QColor(Qt::green));
    QCOMPARE(own.color(QMaterialIcon::Warning), QColor(Qt::darkYellow));
    QCOMPARE(own.color(QMaterialIcon::Error), QColor(Qt::red));
    QVERIFY(own.registeredFontId() >= 0);

    QCOMPARE(own.property("base").value<QColor>(), QColor(Qt::black));
    QVERIFY(own.setProperty("base", QColor(Qt::cyan)));
    QCOMPARE(own.base(), QColor(Qt::cyan));
    QCOMPARE(own.color(QMaterialIcon::Base), QColor(Qt::cyan));
    // Pins the enum's numeric value and its registration with the meta-object system; keyToValue()
    // returns -1 for an unknown key.
    QCOMPARE(QMetaEnum::fromType<QMaterialIcon::Color>().keyToValue("Error"), 4);
}

void tst_materialicon::setupColors_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QStringList>("colours"); // Base, Checked, Success, Warning, Error
    // Checked and Success share a colour in both themes. The light values also differ from the
    // constructor's, apart from the black base, so the row fails if setupColors(false) does
    // nothing.
    QTest::newRow("light") << false << QStringList{"#000000", "#4caf50", "#4caf50", "#ffcc80", "#ef9a9a"};
    QTest::newRow("dark") << true << QStringList{"#ffffff", "#a5d6a7", "#a5d6a7", "#ff9800", "#f44336"};
}

void tst_materialicon::setupColors()
{
    QFETCH(bool, dark);
    QFETCH(QStringList, colours);
    QMaterialIcon own;
    own.setupColors(dark);
    // The order must match that of the colours column, as the two are compared by index.
    const QMaterialIcon::Color roles[] = {QMaterialIcon::Base, QMaterialIcon::Checked, QMaterialIcon::Success,
                                          QMaterialIcon::Warning, QMaterialIcon::Error};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(own.color(roles[i]).name(), colours.at(i));
}

void tst_materialicon::pixelSize_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("pixelSize");
    // The sizes fit four fifths of the height, rounded to the nearest pixel: 16 gives 12.8 and so
    // 13, 24 gives 19.2 and so 19, 64 gives 51.2 and so 51.
    QTest::newRow("16") << 16 << 13;
    QTest::newRow("24") << 24 << 19;
    QTest::newRow("25") << 25 << 20;
    QTest::newRow("64") << 64 << 51;
}

void tst_materialicon::pixelSize()
{
    QFETCH(int, height);
    QFETCH(int, pixelSize);
    QCOMPARE(QFontIconEngine::pixelSizeFor(height), pixelSize);
    // Checks that painting uses the same size as the static calculation; paintIcon() makes a
    // square, so height is the rectangle's height.
    const DrawnText drawn = paintIcon(QMaterialIcon::icon(QStringLiteral("sync")), QIcon::Normal, QIcon::Off, height);
    QCOMPARE(drawn.font.pixelSize(), pixelSize);
    QVERIFY(!drawn.font.italic());
}

void tst_materialicon::penColour_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("onColor");
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::addColumn<QIcon::State>("state");
    QTest::addColumn<QColor>("pen");
    QTest::addColumn<QString>("glyph");
    const QColor red(Qt::red);
    const QColor green(Qt::green);
    // A default QColor is invalid, which the engine takes as "not set".
    const QColor none;
    QTest::newRow("normal off") << red << green << QIcon::Normal << QIcon::Off << red << "off";
    QTest::newRow("active off") << red << green << QIcon::Active << QIcon::Off << red << "off";
    QTest::newRow("normal on") << red << green << QIcon::Normal << QIcon::On << green << "on";
    QTest::newRow("active on") << red << green << QIcon::Active << QIcon::On << green << "on";
    // Without an On colour the normal colour serves both states; only the glyph changes.
    QTest::newRow("on without onColor") << red << none << QIcon::Normal << QIcon::On << red << "on";
    // Disabled and Selected ignore both icon colours and take the palette's, while the glyph still
    // follows the state.
    QTest::newRow("disabled off") << red << green << QIcon::Disabled << QIcon::Off << paletteDisabled << "off";
    QTest::newRow("disabled on") << red << green << QIcon::Disabled << QIcon::On << paletteDisabled << "on";
    QTest::newRow("selected on") << red << green << QIcon::Selected << QIcon::On << paletteActive << "on";
    QTest::newRow("selected off") << red << green << QIcon::Selected << QIcon::Off << paletteActive << "off";
    // The On colour does not stand in for a missing normal colour: in the Off state the pen goes
    // straight to the palette.
    QTest::newRow("no colour") << none << green << QIcon::Normal << QIcon::Off << paletteActive << "off";
    QTest::newRow("no colours, on") << none << none << QIcon::Normal << QIcon::On << paletteActive << "on";
}

void tst_materialicon::penColour()
{
    QFETCH(QColor, color);
    QFETCH(QColor, onColor);
    QFETCH(QIcon::Mode, mode);
    QFETCH(QIcon::State, state);
    QFETCH(QColor, pen);
    QFETCH(QString, glyph);
    QFontIconEngine engine;
    engine.setFontFamily(QStringLiteral("Material Icons"));
    // The two states get different glyphs, so the drawn text shows which state the engine used.
    engine.setGlyph(QIcon::On, QChar(0xE627));
    engine.setGlyph(QIcon::Off, QChar(0xE161));
    engine.setColor(color);
    engine.setOnColor(onColor);
    const DrawnText drawn = paintEngine(engine, mode, state);
    QCOMPARE(drawn.pen, pen);
    QCOMPARE(drawn.text, QString(QChar(glyph == QLatin1String("on") ? 0xE627 : 0xE161)));
}

void tst_materialicon::pixmapIsDrawnAnew()
{
    QFontIconEngine engine;
    // Takes the registered family, since this test needs real glyph pixels and not just a recorded
    // request.
    engine.setFontFamily(QMaterialIcon::instance()->families().value(0));
    engine.setGlyph(QIcon::Off, QMaterialIcon::glyph(QStringLiteral("save")));
    engine.setColor(QColor(Qt::red));
    const QPixmap first = engine.pixmap(QSize(24, 24), QIcon::Normal, QIcon::Off);
    QCOMPARE(first.size(), QSize(24, 24));
    const QImage image = first.toImage();
    // The corner lies outside the glyph and must stay transparent, so the pixmap has no filled
    // background.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += image.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
    // Smoothed edges blend with the background and do not equal pure red, so a modest minimum out
    // of 576 pixels is asked for instead of an exact count.
    QVERIFY2(red > 20, "the glyph is drawn in the engine's colour");

    engine.setColor(QColor(Qt::blue));
    // Size, mode and state are the same as before and only the colour has changed, so a pixmap
    // cached under those three would come back red and fail the comparison.
    const QImage second = engine.pixmap(QSize(24, 24), QIcon::Normal, QIcon::Off).toImage();
    QVERIFY(second != image);
}

void tst_materialicon::cloneCopiesEverything()
{
    QFontIconEngine engine;
    engine.setFontFamily(QStringLiteral("Family"));
    engine.setGlyph(QIcon::On, QChar(0xE627));
    engine.setGlyph(QIcon::Off, QChar(0xE161));
    engine.setColor(QColor(Qt::red));
    engine.setOnColor(QColor(Qt::green));
    // clone() returns a new engine that the caller owns; the scoped pointer frees it even when a
    // check leaves the test early.
    QScopedPointer<QIconEngine> copy(engine.clone());
    auto *clone = dynamic_cast<QFontIconEngine *>(copy.data());
    QVERIFY(clone);
    QCOMPARE(clone->family(), QStringLiteral("Family"));
    QCOMPARE(clone->glyph(QIcon::On), QChar(0xE627));
    QCOMPARE(clone->glyph(QIcon::Off), QChar(0xE161));
    QCOMPARE(clone->normalColor(), QColor(Qt::red));
    QCOMPARE(clone->checkedColor(), QColor(Qt::green));

    // A fresh engine has none of the values set above, so the clone cannot have got them from
    // defaults.
    const QFontIconEngine fresh;
    QCOMPARE(fresh.glyph(QIcon::On), QChar(0));
    QVERIFY(!fresh.normalColor().isValid());
    QVERIFY(!fresh.checkedColor().isValid());
}

void tst_materialicon::setIconOnActionsAndButtons()
{
    QAction action(nullptr);
    QMaterialIcon::setIcon(&action, QStringLiteral("sync"));
    QVERIFY(!action.icon().isNull());
    QCOMPARE(paintIcon(action.icon()).text, QString(QChar(0xE627)));

    QAction toggle(nullptr);
    // With two names the first is the On glyph and the second the Off glyph.
    QMaterialIcon::setIcon(&toggle, QStringLiteral("sync"), QStringLiteral("save"));
    QCOMPARE(paintIcon(toggle.icon(), QIcon::Normal, QIcon::On).text, QString(QChar(0xE627)));
    QCOMPARE(paintIcon(toggle.icon(), QIcon::Normal, QIcon::Off).text, QString(QChar(0xE161)));

    QPushButton button;
    // The type of the third argument picks the overload: a QColor sets the colour of a single
    // glyph, a QString names the Off glyph.
    QMaterialIcon::setIcon(&button, QStringLiteral("logout"), QColor(Qt::magenta));
    QCOMPARE(paintIcon(button.icon()).text, QString(QChar(0xE9BA)));
    QCOMPARE(paintIcon(button.icon()).pen, QColor(Qt::magenta));

    QPushButton twoState;
    QMaterialIcon::setIcon(&twoState, QStringLiteral("logout"), QStringLiteral("system_update"));
    QCOMPARE(paintIcon(twoState.icon(), QIcon::Normal, QIcon::Off).text, QString(QChar(0xE62A)));
}

void tst_materialicon::explicitColourAndFamily()
{
    // Expects the shared object in the light theme, as iconsKeepColoursOfTheirMaking() left it.
    const QIcon coloured = QMaterialIcon::icon(QStringLiteral("save"), QColor(Qt::red));
    QCOMPARE(paintIcon(coloured).pen, QColor(Qt::red));
    // The On colour stays the theme's whatever colour is given.
    QCOMPARE(paintIcon(coloured, QIcon::Normal, QIcon::On).pen, QColor(0x4C, 0xAF, 0x50));
    // An invalid colour falls back to the theme's base colour.
    QCOMPARE(paintIcon(QMaterialIcon::icon(QStringLiteral("save"), QColor())).pen, QColor(Qt::black));

    const QIcon family = QMaterialIcon::icon(QStringLiteral("save"), QColor(), QStringLiteral("Other Family"));
    // QFont::family() returns the name asked for, not the font found for it, so no such family has
    // to be installed.
    QCOMPARE(paintIcon(family).font.family(), QStringLiteral("Other Family"));
}

// With Qt Widgets in use this macro creates a QApplication, which the palette, fonts and buttons
// above need. The moc include follows because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_materialicon)
#include "tst_materialicon.moc"
