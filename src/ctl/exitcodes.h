// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What vireoctl's exit status means; scripts branch on these.
namespace ExitCode {
constexpr int Success = 0;
constexpr int ReaderFailed = 1; // time-out, error, unplug, refused commit or key, read-back differs, --strict
constexpr int OutputFailed = 1; // standard output could not be written (a full disk, say)
constexpr int Usage = 2;        // bad option or argument, invalid profile, ambiguous selector
constexpr int NoReader = 3;     // no reader matched
constexpr int Differs = 4;      // check: a reader does not hold the profile (and none failed)
constexpr int Interrupted = 130;
} // namespace ExitCode
