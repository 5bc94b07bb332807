// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>

class QSettings;
class QTranslator;

// Installs Qt's catalogue and then the program's catalogue for the language
// stored under "UI/Language" in `settings` (or, when null, in the store of the
// application's organization and name). `folder` is the resource folder of the
// program's catalogues. Returns the translators installed, in installation
// order; the caller removes and deletes them at exit.
//
// The language value arrives from the command line and the settings and ends
// up in file names, so only a plain language code (ASCII letters, digits, "_",
// "-") may select a catalogue; any other value leaves the interface in English.
QList<QTranslator *> installTranslators(QSettings *settings, const QString &folder);

// Whether `language` is plain enough to be used in a catalogue file name.
bool isPlainLanguageCode(const QString &language);

// Where Qt's own catalogues are (qt_ru.qm, ...), as the Qt in use was installed.
QString qtTranslationsPath();
