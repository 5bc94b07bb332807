// SPDX-License-Identifier: GPL-3.0-or-later

#include "qfonticonengine.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

// Renders an icon as one font character at whatever size is asked for. A pixmap request clears a
// canvas and hands it to paint, which picks the glyph by state and takes its pen from penColor and
// its size from pixelSizeFor. Family, glyphs and colours come from the setters beforehand.
void QFontIconEngine::setGlyph(QIcon::State state, QChar glyph)
{
    if (state == QIcon::On)
        glyphOn = glyph;
    else
        glyphOff = glyph;
}

int QFontIconEngine::pixelSizeFor(int height)
{
    // The glyph fills four fifths of the box, leaving the font's own margin visible.
    return qRound(height * 0.8);
}

QColor QFontIconEngine::penColor(QIcon::Mode mode, QIcon::State state) const
{
    const QPalette palette = QApplication::palette("QWidget");
    const QColor normal = color.isValid() ? color : palette.color(QPalette::Active, QPalette::ButtonText);
    switch (mode) {
    // Disabled and Selected return before the state is looked at, so onColor has no effect in
    // them.
    case QIcon::Disabled:
        return palette.color(QPalette::Disabled, QPalette::ButtonText);
    case QIcon::Selected:
        return palette.color(QPalette::Active, QPalette::ButtonText);
    case QIcon::Normal:
    case QIcon::Active:
        break;
    }
    if (state == QIcon::On && onColor.isValid())
        return onColor;
    return normal;
}

void QFontIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    QFont font(fontFamily, -1, -1, false);
    // A box 24 pixels high gives round(19.2) = 19.
    font.setPixelSize(pixelSizeFor(rect.height()));

    painter->save();
    painter->setPen(QPen(penColor(mode, state)));
    painter->setFont(font);
    painter->drawText(rect, Qt::AlignCenter, QString(glyph(state)));
    painter->restore();
}

QPixmap QFontIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    // Drawn anew on every request: the glyph is cheap and any size may be asked for.
    QPixmap pixmap(size);
    // A new QPixmap holds undefined pixels until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
}

QIconEngine *QFontIconEngine::clone() const
{
    // A field added to the class must be copied here too.
    auto *copy = new QFontIconEngine;
    copy->fontFamily = fontFamily;
    copy->glyphOn = glyphOn;
    copy->glyphOff = glyphOff;
    copy->color = color;
    copy->onColor = onColor;
    return copy;
}
