// SPDX-License-Identifier: GPL-3.0-or-later

#include "appinfo.h"
#include "vireoconfig.h"

#include <QMessageBox>
#include <QSettings>

// The language menu only records the choice: the running interface is never
// re-translated, so the new language takes effect at the next start.
namespace {

void storeLanguage(const QString &code)
{
    QSettings settings;
    settings.setValue(QLatin1String(AppInfo::languageKey), code);
    settings.sync();
}

} // namespace

void VireoConfig::on_actionEnglish_triggered()
{
    storeLanguage(QStringLiteral("en"));
    QMessageBox::information(this, tr("Vireo Config"),
                             tr("Please restart the application to apply the selected language"));
}

void VireoConfig::on_actionRussian_triggered()
{
    storeLanguage(QStringLiteral("ru"));
    QMessageBox::information(this, tr("Vireo Config"),
                             tr("Please restart the application to apply the selected language"));
}
