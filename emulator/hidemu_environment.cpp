// SPDX-License-Identifier: GPL-3.0-or-later
// The preloadable stand-in takes its readers from VIREO_EMU_HID at its first use, inside a
// program that knows nothing of it.
#include "hidemu.h"
#include "hidemuregistry.h"

void HidEmuRegistry::ensureConfigured()
{
    if (!m_environmentRead) {
        m_environmentRead = true;
        HidEmu::configureFromEnvironment();
    }
}
