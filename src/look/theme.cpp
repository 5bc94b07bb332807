// SPDX-License-Identifier: GPL-3.0-or-later

#include "theme.h"

#include <QApplication>
#include <QColor>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>

namespace {

// The system palette is judged at most once per run; desktop changes later on are not followed.
bool darkChecked = false;
bool darkTheme = false;

const QColor windowGrey(53, 53, 53);
const QColor baseBlack(25, 25, 25);
const QColor accentBlue(42, 130, 218);
const QColor disabledGrey(128, 128, 128);

// The background #2a82da is accentBlue in hex (42, 130, 218); change the two together.
const char toolTipStyleSheet[] =
    "QToolTip { color: #ffffff; background-color: #2a82da; border: 1px solid #f0f0f0; border-radius: 2px; }";

} // namespace

bool detectDarkSystem()
{
    darkChecked = true;
    if (!QCoreApplication::instance())
        return false;
    // windowGrey, for example, gives 32 * 53 = 1696 and is dark, while a grey of 240 gives 7680
    // and is light.
    const QColor window = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
    // Weighted lightness below 100 of 255 (weights 11:16:5 of 32) counts as dark.
    return 11 * window.red() + 16 * window.green() + 5 * window.blue() < 3200;
}

void setupTheme(QCommandLineParser *parser, const QString &settingsKey)
{
    if (!darkChecked)
        darkTheme = detectDarkSystem();
    // Returns before the settings are read, so the switch beats a stored light choice. The parser
    // must have processed the arguments by now.
    if (parser && parser->isSet(QStringLiteral("force-dark"))) {
        darkTheme = true;
        applyDarkTheme();
        return;
    }
    // The verdict reached above is the default, so it stands when nothing is stored under the key.
    if (!settingsKey.isEmpty())
        darkTheme = QSettings().value(settingsKey, darkTheme).toBool();
    // A light outcome leaves style and palette untouched.
    if (darkTheme)
        applyDarkTheme();
}

bool isDarkTheme()
{
    if (!darkChecked)
        darkTheme = detectDarkSystem();
    return darkTheme;
}

void applyDarkTheme()
{
    // The style comes before the palette, because switching styles can set the application's
    // colours back to defaults.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QPalette palette;
    palette.setBrush(QPalette::Window, windowGrey);
    palette.setBrush(QPalette::WindowText, QColor(Qt::white));
    palette.setBrush(QPalette::Base, baseBlack);
    palette.setBrush(QPalette::AlternateBase, windowGrey);
    palette.setBrush(QPalette::ToolTipBase, accentBlue);
    palette.setBrush(QPalette::ToolTipText, QColor(Qt::white));
    palette.setBrush(QPalette::Text, QColor(Qt::white));
    palette.setBrush(QPalette::Button, windowGrey);
    palette.setBrush(QPalette::ButtonText, QColor(Qt::white));
    palette.setBrush(QPalette::Link, accentBlue);
    palette.setBrush(QPalette::Highlight, accentBlue);
    palette.setBrush(QPalette::HighlightedText, QColor(Qt::black));
    // Must follow the general Button brush, which sets all colour groups. Halving 128 gives 64 for
    // active buttons; the other groups keep windowGrey.
    palette.setBrush(QPalette::Active, QPalette::Button, disabledGrey.darker(200));
    palette.setBrush(QPalette::Disabled, QPalette::ButtonText, disabledGrey);
    palette.setBrush(QPalette::Disabled, QPalette::WindowText, disabledGrey);
    palette.setBrush(QPalette::Disabled, QPalette::Text, disabledGrey);
    palette.setBrush(QPalette::Disabled, QPalette::Light, windowGrey);
    QApplication::setPalette(palette);

    qApp->setStyleSheet(QLatin1String(toolTipStyleSheet));
}

void resetThemeDecision()
{
    darkChecked = false;
    darkTheme = false;
}
