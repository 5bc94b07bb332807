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

    // Loaded state, for diagnostics and tests.
    int registeredFontId() const { return fontId; }
    const QStringList &families() const { return fontFamilies; }
    const QHash<QString, uint> &codepointMap() const { return codepoints; }
    // Reads a codepoints list (name, blank, hex codepoint per line) from an open
    // device into `map`; a later line for the same name wins.
    static void parseCodepoints(QIODevice &file, QHash<QString, uint> &map);

private:
    int fontId = -1;
    QStringList fontFamilies;
    QHash<QString, uint> codepoints;
    QVector<QColor> colors;
};
