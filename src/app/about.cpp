#include "vireoconfig.h"

// Placeholder until the about box lands.
void VireoConfig::about() {}
