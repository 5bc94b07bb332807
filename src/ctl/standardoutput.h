// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// vireoctl's standard output: result lines, lists and profiles go out at once, unbuffered, each
// whole or not at all, so that a pipe's reader sees each reader as it is done. A failed or short
// write is remembered and becomes the command's exit status (finishOutput); a closed pipe
// (EPIPE), or one that takes nothing for the stall limit, also stops the run as an interrupt
// does, so that no reader is committed for output nobody reads. A wait for room in a full pipe
// ends at SIGINT, SIGTERM and SIGHUP like any other.
namespace StandardOutput {

// False once any write has failed.
bool write(const QByteArray &bytes);

// How long a write may wait for room before the output counts as failed (the run's --timeout).
void setStallLimit(int ms);

// The process was started with standard output closed (it now goes to /dev/null).
void closedAtStart();

// What a command's standard output is to it: a report beside its work on the readers (write,
// check, upgrade, watch), or the product it is run for (read, list, scan), which a closed
// standard output loses.
enum class Output { Report, Product };

// The command's exit status once its output is out: `status` when every write succeeded;
// otherwise, after a message naming the failure, Interrupted for a closed pipe or a signal that
// came during a write, and OutputFailed (1) in place of success.
int finishOutput(int status, Output kind = Output::Report);

} // namespace StandardOutput
