// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QStringList>
#include <QVector>

class QAction;
class QAbstractButton;
class QIODevice;

// The shared icon-font object: registers the Material Icons font from the
// resources, maps icon names to codepoints and makes glyph icons in the role
// colours of the current theme.
class QMaterialIcon : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor base READ base WRITE setBase)

public:
    enum Color { Base = 0, Checked = 1, Success = 2, Warning = 3, Error = 4 };
    Q_ENUM(Color)

    explicit QMaterialIcon(QObject *parent = nullptr);
    ~QMaterialIcon() override;

    static QMaterialIcon *instance();

    void setupColors(bool dark);
    QColor base() const;
    void setBase(const QColor &color);
    QColor color(Color role) const;

    static QChar glyph(const QString &name, bool *found = nullptr);
    static QIcon icon(const QString &onName, const QString &offName, const QColor &color = QColor(),
                      const QString &fontFamily = QString());
    static QIcon icon(const QString &name, const QColor &color = QColor(), const QString &fontFamily = QString());
    static void setIcon(QAction *action, const QString &onName, const QString &offName, const QColor &color = QColor(),
                        const QString &fontFamily = QString());
    static void setIcon(QAction *action, const QString &name, const QColor &color = QColor(),
                        const QString &fontFamily = QString());
    static void setIcon(QAbstractButton *button, const QString &onName, const QString &offName,
                        const QColor &color = QColor(), const QString &fontFamily = QString());
    static void setIcon(QAbstractButton *button, const QString &name, const QColor &color = QColor(),
                        const QString &fontFamily = QString());

    // Loaded state, for diagnostics and tests. The whole map is made on the first call only.
    int registeredFontId() const { return fontId; }
    const QStringList &families() const { return fontFamilies; }
    const QHash<QString, uint> &codepointMap() const;
    // Reads a codepoints list (name, blank, hex codepoint per line) from an open
    // device into `map`; a later line for the same name wins.
    static void parseCodepoints(QIODevice &file, QHash<QString, uint> &map);
    // The codepoint of `name` in such a list, as parseCodepoints would map it.
    static bool findCodepoint(const QByteArray &list, const QString &name, uint *codepoint);

private:
    int fontId = -1;
    QStringList fontFamilies;
    // The list as the resource holds it: the window asks for a handful of names,
    // which costs less looked up in place than a table of every name.
    QByteArray codepointList;
    mutable QHash<QString, uint> codepoints;
    mutable bool codepointsMapped = false;
    QVector<QColor> colors;
};
