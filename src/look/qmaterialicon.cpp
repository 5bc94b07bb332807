#include "qmaterialicon.h"

#include <QAbstractButton>
#include <QAction>
#include <QIODevice>

// Placeholder until the icon font lands.
QMaterialIcon::QMaterialIcon(QObject *parent) : QObject(parent) { colors.resize(5); }
QMaterialIcon::~QMaterialIcon() = default;
QMaterialIcon *QMaterialIcon::instance()
{
    static QMaterialIcon shared;
    return &shared;
}
void QMaterialIcon::setupColors(bool) {}
QColor QMaterialIcon::base() const { return colors.value(Base); }
void QMaterialIcon::setBase(const QColor &color) { colors[Base] = color; }
QColor QMaterialIcon::color(Color role) const { return colors.value(role); }
QChar QMaterialIcon::glyph(const QString &, bool *found)
{
    if (found)
        *found = false;
    return QChar();
}
QIcon QMaterialIcon::icon(const QString &, const QString &, const QColor &, const QString &) { return QIcon(); }
QIcon QMaterialIcon::icon(const QString &, const QColor &, const QString &) { return QIcon(); }
void QMaterialIcon::setIcon(QAction *, const QString &, const QString &, const QColor &, const QString &) {}
void QMaterialIcon::setIcon(QAction *, const QString &, const QColor &, const QString &) {}
void QMaterialIcon::setIcon(QAbstractButton *, const QString &, const QString &, const QColor &, const QString &) {}
void QMaterialIcon::setIcon(QAbstractButton *, const QString &, const QColor &, const QString &) {}
void QMaterialIcon::parseCodepoints(QIODevice &, QHash<QString, uint> &) {}
