// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QChar>
#include <QColor>
#include <QIconEngine>
#include <QString>

// Draws one character of an icon font, sized to the requested rectangle and
// coloured by icon mode and state, so a glyph icon scales to any size and
// follows the palette.
class QFontIconEngine : public QIconEngine
{
public:
    QFontIconEngine() = default;

    void setFontFamily(const QString &family) { fontFamily = family; }
    void setGlyph(QIcon::State state, QChar glyph);
    void setColor(const QColor &normal) { color = normal; }
    void setOnColor(const QColor &on) { onColor = on; }

    QString family() const { return fontFamily; }
    QChar glyph(QIcon::State state) const { return state == QIcon::On ? glyphOn : glyphOff; }
    QColor normalColor() const { return color; }
    QColor checkedColor() const { return onColor; }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;

    // The pen colour a glyph is drawn in for `mode` and `state`.
    QColor penColor(QIcon::Mode mode, QIcon::State state) const;
    // The font pixel size for a rectangle `height` pixels high.
    static int pixelSizeFor(int height);

private:
    QString fontFamily;
    QChar glyphOn = QChar(0);
    QChar glyphOff = QChar(0);
    QColor color;
    QColor onColor;
};
