#include "theme.h"

// Placeholder until the dark theme lands.
void setupTheme(QCommandLineParser *, const QString &) {}
bool isDarkTheme() { return false; }
bool detectDarkSystem() { return false; }
void applyDarkTheme() {}
