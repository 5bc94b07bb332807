#pragma once

#include <QString>

class QCommandLineParser;

// Decides light or dark once at start-up: "force-dark" on the command line, then
// a stored choice under `settingsKey` (when not empty), then the system palette.
void setupTheme(QCommandLineParser *parser, const QString &settingsKey);
bool isDarkTheme();
// Judges the current application palette; true when its window colour is dark.
bool detectDarkSystem();
// Fusion style, the dark palette and the tool-tip style sheet, application-wide.
void applyDarkTheme();
