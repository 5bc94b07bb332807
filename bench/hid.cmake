# SPDX-License-Identifier: GPL-3.0-or-later
# Timing of whole HID exchanges and of the idle poll, against the emulated reader.
add_executable(hid_exchange ${CMAKE_CURRENT_SOURCE_DIR}/hid_exchange.cpp)
# The stand-in after the core, which leaves hidapi for the program to resolve.
target_link_libraries(hid_exchange PRIVATE vireocfg_window vireo_core hidapi_emu)
