// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QCommandLineParser;

// Decides light or dark once at start-up: "force-dark" on the command line, then
// a stored choice under `settingsKey` (when not empty), then the system palette.
void setupTheme(QCommandLineParser *parser, const QString &settingsKey);
// Whether the dark theme is in force; judges the system palette if nobody has yet.
bool isDarkTheme();
// Judges the current application palette; true when its window colour is dark.
bool detectDarkSystem();
// Fusion style, the dark palette and the tool-tip style sheet, application-wide.
void applyDarkTheme();

// For tests only: forgets the decision so the next call judges the system again.
// The program decides once per run and never calls this.
void resetThemeDecision();
