#include "discovery.h"
#include "vireoconfig.h"

QStringList VireoConfig::listDevices()
{
    return listReaders(availableSerialPorts());
}
