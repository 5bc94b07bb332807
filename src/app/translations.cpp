#include "translations.h"
#include "vireoconfig.h"

#include <QTranslator>

// Placeholder until the catalogues land.
QList<QTranslator *> installTranslators(QSettings *, const QString &) { return {}; }

void VireoConfig::on_actionEnglish_triggered() {}
void VireoConfig::on_actionRussian_triggered() {}
