// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

// USB identity shared by every Vireo reader, on both transports.
namespace ReaderIds {
inline constexpr quint16 vendorId = 0x0483;
inline constexpr quint16 productId = 0xA26A;
inline constexpr char manufacturer[] = "Quillion";
inline constexpr char product[] = "USB HID RFID";
inline constexpr char hidTag[] = "HID";
inline constexpr char cdcTag[] = "CDC-AT";
inline constexpr char noSerial[] = "S/N";
} // namespace ReaderIds
