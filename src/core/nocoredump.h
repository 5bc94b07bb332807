// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A core dump holds whatever the process held: reader keys from a profile or a reader. The
// programs call this first thing, so that no crash or abort (an allocation refused under a
// memory limit, say) leaves the keys in a file. Also refuses other processes of the user the
// ptrace access that a dump would give.
void forbidCoreDumps();
