// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// The commands, one entry each: adding a command is one more row in commandTable() and a
// function taking the arguments from the command's name on and returning the exit status.
struct Command
{
    const char *name;
    const char *summary;
    int (*run)(const QStringList &arguments);
};

int runList(const QStringList &arguments);
int runRead(const QStringList &arguments);
int runWrite(const QStringList &arguments);
int runCheck(const QStringList &arguments);
int runWatch(const QStringList &arguments);
int runUpgrade(const QStringList &arguments);
int runScan(const QStringList &arguments);

const Command *commandTableBegin();
const Command *commandTableEnd();
