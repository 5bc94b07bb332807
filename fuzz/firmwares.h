// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Firmware version texts the targets start from: every model letter before and
// from 2.9, the legacy-format versions, x.0 and later minors, and one text that
// holds no version at all (the last entry).
namespace Firmwares {

constexpr const char *texts[] = {
    "1.0F", "1.1n", "1.4F", "1.5F", "1.6F", "1.6n", "1.7m", "1.8e", "2.0m", "2.3n",
    "2.8e", "2.9F", "2.9m", "2.9n", "2.9e", "3.0e", "3.1e", "3.2m", "3.4n", "",
};
constexpr int count = int(sizeof texts / sizeof texts[0]);

inline const char *pick(unsigned char selector)
{
    return texts[selector % count];
}

} // namespace Firmwares
