// SPDX-License-Identifier: GPL-3.0-or-later
#include "nocoredump.h"

#include <sys/prctl.h>
#include <sys/resource.h>

void forbidCoreDumps()
{
    // Both: a core limit of 0 alone does not stop a core_pattern that pipes to a program.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
