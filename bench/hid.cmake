# SPDX-License-Identifier: GPL-3.0-or-later
# Timing of whole HID exchanges and of the idle poll, against the emulated reader.
add_executable(hid_exchange ${CMAKE_CURRENT_SOURCE_DIR}/hid_exchange.cpp)
target_link_libraries(hid_exchange PRIVATE vireocfg_window)
vireo_link_hidapi(hid_exchange hidapi_emu)
