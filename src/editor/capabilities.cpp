#include "capabilities.h"
#include "vireoconfig.h"

// Placeholder until the capability rules land.
int modelFromLetter(int, int, const QString &) { return 0; }
bool hasCapability(const QVersionNumber &, Capability) { return false; }
bool hasCapabilities(const QVersionNumber &, int) { return false; }
int maxFormatLength(const QVersionNumber &) { return 32; }
bool isLegacyFormat(const QVersionNumber &) { return false; }
QVersionNumber firmwareFromHidText(const QString &) { return QVersionNumber(1, 0, 0); }
bool firmwareFromCdcLine(const QString &, QVersionNumber *, QString *) { return false; }

void VireoConfig::setFirmware(const QVersionNumber &version, const QString &text)
{
    firmwareVersion = version;
    versionText = text;
}
void VireoConfig::updateDeviceInfo() {}
