// SPDX-License-Identifier: GPL-3.0-or-later

#include "qmaterialicon.h"
#include "qfonticonengine.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIODevice>
#include <QResource>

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

    QFile list(QString::fromLatin1(codepointsResource));
    if (!list.open(QIODevice::ReadOnly))
        return;
    parseCodepoints(list, codepoints);
    list.close();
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

void QMaterialIcon::parseCodepoints(QIODevice &file, QHash<QString, uint> &map)
{
    // The list is read and converted at once and its lines are looked at in place: this runs
    // at every start, and line-by-line reads and splits cost more than the rest of it.
    const QByteArray bytes = file.readAll();
    const QString list = QLatin1String(bytes.constData(), bytes.size());
    int start = 0;
    while (start < list.size()) {
        int end = list.indexOf(QLatin1Char('\n'), start);
        end = end < 0 ? list.size() : end + 1;
        QStringRef line = list.midRef(start, end - start);
        start = end;
        // Text up to the first NUL byte; an empty text ends the list, as the end of the file does.
        const int nul = line.indexOf(QChar(0));
        if (nul >= 0)
            line.truncate(nul);
        if (line.isEmpty())
            break;
        // Exactly two words separated by blanks: the name and the hex codepoint.
        const QStringRef text = line.trimmed();
        const int blank = text.indexOf(QLatin1Char(' '));
        if (blank < 0)
            continue;
        int valueStart = blank + 1;
        // Stops inside the text: trimmed text does not end in a blank.
        while (text.at(valueStart) == QLatin1Char(' '))
            ++valueStart;
        const QStringRef value = text.mid(valueStart);
        if (value.contains(QLatin1Char(' ')))
            continue;
        map.insert(text.left(blank).toString(), value.toUInt(nullptr, 16));
    }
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
    const QHash<QString, uint> &map = instance()->codepoints;
    const auto it = map.constFind(name);
    const bool known = it != map.constEnd();
    if (found)
        *found = known;
    return known ? QChar(ushort(it.value() & 0xFFFF)) : QChar(0);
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
