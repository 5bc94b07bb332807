// SPDX-License-Identifier: GPL-3.0-or-later

#include "appinfo.h"
#include "vireoconfig.h"

#include <QMessageBox>

namespace {
// Fixed text, not taken from the clock, so the box shows the same year whenever it is opened.
const char copyrightYear[] = "2026";
const char supportSite[] = "<a href=\"https://quillion.example/support\">quillion.example</a>";
// Third-party software the program is built with, each with its licence.
const char creditsList[] = "<ul>"
                           "<li><a href=\"https://github.com/libusb/hidapi\">libusb/hidapi</a> (BSD-style license)"
                           "</li><li>"
                           "<a href=\"https://gitlab.gnome.org/GNOME/adwaita-icon-theme\">adwaita-icon-theme</a>"
                           " (CC-BY-SA 3.0)"
                           "</li></ul>";
} // namespace

// Joins translated phrases with fixed markup, so translators never handle the tags or links.
void VireoConfig::about()
{
    const QString text = tr("Quillion RFID Configuration Utility v%1").arg(QLatin1String(AppInfo::version)) +
                         QLatin1String("<br>") + tr("Developed by: Quillion LLC") + QLatin1String(" ") +
                         QString(QChar(0x00A9)) + QLatin1String(copyrightYear) + QLatin1String("<br>") +
                         QLatin1String(supportSite) + QLatin1String("<br><br>") + tr("Uses:") +
                         QLatin1String(creditsList);
    // The tags make Qt show the text as rich text.
    QMessageBox::about(this, tr("Vireo Config"), text);
}
