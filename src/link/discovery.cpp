#include "vireoconfig.h"

// Placeholder until discovery lands.
QStringList VireoConfig::listDevices() { return {}; }
