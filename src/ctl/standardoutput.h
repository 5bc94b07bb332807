// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// vireoctl's standard output: result lines, lists and profiles go out at once, unbuffered, each
// whole or not at all, so that a pipe's reader sees each reader as it is done. A failed or short
// write is remembered and becomes the command's exit status (finishOutput); a closed pipe
// (EPIPE) also stops the run as an interrupt does, so that no reader is committed for output
// nobody reads.
namespace StandardOutput {

// False once any write has failed.
bool write(const QByteArray &bytes);

// The command's exit status once its output is out: `status` when every write succeeded;
// otherwise, after a message naming the failure, Interrupted for a closed pipe and
// OutputFailed (1) in place of success.
int finishOutput(int status);

} // namespace StandardOutput
