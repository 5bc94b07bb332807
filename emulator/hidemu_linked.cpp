// SPDX-License-Identifier: GPL-3.0-or-later
// The linked stand-in: the test that links it attaches its readers itself.
#include "hidemuregistry.h"

void HidEmuRegistry::ensureConfigured() {}
