#include "vireoconfig.h"

#include <hidapi.h>

// Placeholder until the HID protocol lands.
bool VireoConfig::hidSend(quint8, const QByteArray &) { return false; }
bool VireoConfig::hidSendValue(quint8, quint8) { return false; }
void VireoConfig::hidParse(quint8, quint32, const quint8 *) {}
void VireoConfig::timerEvent(QTimerEvent *) { if (hidDevice) hid_read(hidDevice, inReport.data(), 64); }
void VireoConfig::hidStartRead() {}
void VireoConfig::hidStartWrite() {}
void VireoConfig::hidUpgrade() {}
