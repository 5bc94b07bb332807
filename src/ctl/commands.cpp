// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands.h"

#include <iterator>

namespace {
// Holds the single table from which commands are both dispatched and listed in the usage text, in
// row order.
const Command commandTable[] = {
    {"list", "List the attached readers (both links).", runList},
    {"read", "Save a reader's configuration as a JSON profile.", runRead},
    {"write", "Apply a profile to one or more readers, commit, read back and compare.", runWrite},
    {"watch", "Apply a profile to every reader plugged in while it runs, once each.", runWatch},
};
} // namespace

const Command *commandTableBegin()
{
    return std::begin(commandTable);
}

// One past the last row, derived from the array itself, so a new row needs no count or end marker.
const Command *commandTableEnd()
{
    return std::end(commandTable);
}
