// SPDX-License-Identifier: GPL-3.0-or-later

#include "qmaterialicon.h"
#include "qfonticonengine.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QIODevice>
#include <QResource>

#include <cstring>

namespace {
const char fontResource[] = ":/qtmf/src_v92/MaterialIcons-Regular.ttf";
const char codepointsResource[] = ":/qtmf/src_v92/codepoints";
} // namespace

QMaterialIcon::QMaterialIcon(QObject *parent) : QObject(parent)
{
    colors = {QColor(Qt::black), QColor(Qt::green), QColor(Qt::green), QColor(Qt::darkYellow), QColor(Qt::red)};

    // Registered from memory rather than by file name: the font engine then shares these bytes
    // instead of reading and unpacking the resource a second time when the first icon is drawn.
    fontId = QFontDatabase::addApplicationFontFromData(QResource(QLatin1String(fontResource)).uncompressedData());
    if (fontId < 0)
        return;
    fontFamilies = QFontDatabase::applicationFontFamilies(fontId);

    // The resource's own bytes when it is stored as is, a single copy when it is compressed.
    codepointList = QResource(QLatin1String(codepointsResource)).uncompressedData();
}

QMaterialIcon::~QMaterialIcon()
{
    // The shared instance outlives the application object; the font database
    // is gone by then and must not be touched.
    if (fontId >= 0 && QCoreApplication::instance())
        QFontDatabase::removeApplicationFont(fontId);
    fontId = -1;
}

QMaterialIcon *QMaterialIcon::instance()
{
    static QMaterialIcon shared;
    return &shared;
}

namespace {

// Blanks as QChar::isSpace() takes them in Latin-1 text.
bool isLatin1Space(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u == ' ' || (u >= '\t' && u <= '\r') || u == 0x85 || u == 0xA0;
}

// Calls entry(name, value) for each entry of a codepoints list, in the order of its lines.
// The lines are looked at in place: one pass over the bytes, nothing copied.
template <typename Entry> void forEachCodepoint(const QByteArray &bytes, Entry entry)
{
    const char *const listEnd = bytes.constData() + bytes.size();
    const char *start = bytes.constData();
    while (start < listEnd) {
        const char *newline = static_cast<const char *>(std::memchr(start, '\n', size_t(listEnd - start)));
        const char *end = newline ? newline + 1 : listEnd;
        const char *lineStart = start;
        start = end;
        // Text up to the first NUL byte; an empty text ends the list, as the end of the file does.
        if (const void *nul = std::memchr(lineStart, '\0', size_t(end - lineStart)))
            end = static_cast<const char *>(nul);
        if (end == lineStart)
            break;
        while (lineStart < end && isLatin1Space(*lineStart))
            ++lineStart;
        while (end > lineStart && isLatin1Space(end[-1]))
            --end;
        // Exactly two words separated by blanks: the name and the hex codepoint.
        const char *blank = static_cast<const char *>(std::memchr(lineStart, ' ', size_t(end - lineStart)));
        if (!blank)
            continue;
        // Stops inside the text: trimmed text does not end in a blank.
        const char *value = blank + 1;
        while (*value == ' ')
            ++value;
        if (std::memchr(value, ' ', size_t(end - value)))
            continue;
        entry(QLatin1String(lineStart, int(blank - lineStart)), QLatin1String(value, int(end - value)));
    }
}

uint hexCodepoint(QLatin1String value)
{
    return QString(value).toUInt(nullptr, 16);
}

void mapCodepoints(const QByteArray &list, QHash<QString, uint> &map)
{
    forEachCodepoint(list, [&map](QLatin1String name, QLatin1String value) { map.insert(name, hexCodepoint(value)); });
}

} // namespace

void QMaterialIcon::parseCodepoints(QIODevice &file, QHash<QString, uint> &map)
{
    mapCodepoints(file.readAll(), map);
}

bool QMaterialIcon::findCodepoint(const QByteArray &list, const QString &name, uint *codepoint)
{
    // The last line naming it wins, as in the map.
    QLatin1String found;
    bool known = false;
    forEachCodepoint(list, [&](QLatin1String entryName, QLatin1String value) {
        if (entryName == name) {
            found = value;
            known = true;
        }
    });
    if (known && codepoint)
        *codepoint = hexCodepoint(found);
    return known;
}

const QHash<QString, uint> &QMaterialIcon::codepointMap() const
{
    if (!codepointsMapped) {
        codepointsMapped = true;
        mapCodepoints(codepointList, codepoints);
    }
    return codepoints;
}

void QMaterialIcon::setupColors(bool dark)
{
    colors[Base] = dark ? QColor(Qt::white) : QColor(Qt::black);
    // Light backgrounds take the darker green and the softer warning shades;
    // dark backgrounds the other way round.
    const char *checked = dark ? "#A5D6A7" : "#4CAF50";
    colors[Checked].setNamedColor(QLatin1String(checked));
    colors[Success].setNamedColor(QLatin1String(checked));
    colors[Warning].setNamedColor(QLatin1String(dark ? "#FF9800" : "#FFCC80"));
    colors[Error].setNamedColor(QLatin1String(dark ? "#F44336" : "#EF9A9A"));
}

QColor QMaterialIcon::base() const
{
    return colors.value(Base);
}

void QMaterialIcon::setBase(const QColor &color)
{
    colors[Base] = color;
}

QColor QMaterialIcon::color(Color role) const
{
    return colors.value(role);
}

QChar QMaterialIcon::glyph(const QString &name, bool *found)
{
    uint codepoint = 0;
    const bool known = findCodepoint(instance()->codepointList, name, &codepoint);
    if (found)
        *found = known;
    return known ? QChar(ushort(codepoint & 0xFFFF)) : QChar(0);
}

QIcon QMaterialIcon::icon(const QString &onName, const QString &offName, const QColor &color, const QString &fontFamily)
{
    const QMaterialIcon *shared = instance();
    if (shared->fontId < 0)
        return QIcon();

    auto *engine = new QFontIconEngine;
    engine->setFontFamily(fontFamily.isEmpty() ? shared->fontFamilies.value(0) : fontFamily);
    engine->setGlyph(QIcon::On, glyph(onName));
    engine->setGlyph(QIcon::Off, glyph(offName));
    // Colours are copied: later theme changes leave existing icons alone.
    engine->setColor(color.isValid() ? color : shared->colors.value(Base));
    engine->setOnColor(shared->colors.value(Checked));
    return QIcon(engine);
}

QIcon QMaterialIcon::icon(const QString &name, const QColor &color, const QString &fontFamily)
{
    return icon(name, name, color, fontFamily);
}

void QMaterialIcon::setIcon(QAction *action, const QString &onName, const QString &offName, const QColor &color,
                            const QString &fontFamily)
{
    action->setIcon(icon(onName, offName, color, fontFamily));
}

void QMaterialIcon::setIcon(QAction *action, const QString &name, const QColor &color, const QString &fontFamily)
{
    action->setIcon(icon(name, color, fontFamily));
}

void QMaterialIcon::setIcon(QAbstractButton *button, const QString &onName, const QString &offName, const QColor &color,
                            const QString &fontFamily)
{
    button->setIcon(icon(onName, offName, color, fontFamily));
}

void QMaterialIcon::setIcon(QAbstractButton *button, const QString &name, const QColor &color,
                            const QString &fontFamily)
{
    button->setIcon(icon(name, color, fontFamily));
}
