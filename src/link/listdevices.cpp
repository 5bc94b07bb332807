// SPDX-License-Identifier: GPL-3.0-or-later

#include "discovery.h"
#include "vireoconfig.h"

// Feeds the serial ports present now into both discovery passes.
QStringList VireoConfig::listDevices()
{
    return listReaders(availableSerialPorts());
}
