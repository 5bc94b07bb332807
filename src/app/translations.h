#pragma once

#include <QList>
#include <QString>

class QSettings;
class QTranslator;

// Installs Qt's catalogue and then the program's catalogue for the stored UI
// language. Returns the translators installed, in installation order; the
// caller removes and deletes them at exit.
QList<QTranslator *> installTranslators(QSettings *settings, const QString &folder);
