// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

#include <functional>

// The hidapi C API for the fuzz targets: one reader that is always there, whose
// input reports are whatever the target queues. Writes are counted and dropped.
namespace HidReplay {

// The reader's display name, as discovery lists it; the window opens it by this name.
inline constexpr char readerName[] = "FUZZ01 (HID @ /dev/hidraw-fuzz)";

// The next hid_read returns these bytes (at most 64; an empty array: nothing waiting).
void queueReport(const QByteArray &report);
// The next hid_read fails, as when the reader is unplugged.
void queueReadError();
void clear();
int writes();
// Answers written reports as they go out (the seed recorder puts the emulator here).
void setResponder(std::function<QByteArray(const QByteArray &report)> responder);

} // namespace HidReplay
