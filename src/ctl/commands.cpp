// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands.h"

#include <iterator>

namespace {
// Maps each command word to its help summary and the function that runs it. The usage text and the
// dispatch in main both walk this table through the begin and end pointers below, so one row
// serves both, and the help follows the order of the rows.
const Command commandTable[] = {
    {"list", "List the attached readers (both links).", runList},
    {"read", "Save a reader's configuration as a JSON profile.", runRead},
    {"write", "Apply profiles to one or more readers that differ from them, commit, read back and compare.", runWrite},
    {"check", "Compare one or more readers with profiles; write nothing.", runCheck},
    {"watch", "Apply a profile to every reader plugged in while it runs, once each.", runWatch},
    {"scan", "Print each card the readers output, as it comes (both links).", runScan},
    {"upgrade", "Put one or more readers in upgrade mode (--yes); they leave the link until flashed.", runUpgrade},
};
} // namespace

const Command *commandTableBegin()
{
    return std::begin(commandTable);
}

const Command *commandTableEnd()
{
    return std::end(commandTable);
}
