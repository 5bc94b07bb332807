# SPDX-License-Identifier: GPL-3.0-or-later
# How soon vireoctl scan prints a HID reader's card, on a umockdev bed; driven by
# bench/run_scan_bench.sh.
if(TARGET vireo_fake_reader_bed)
    add_executable(scan_latency ${CMAKE_CURRENT_SOURCE_DIR}/scan_latency.cpp)
    target_link_libraries(scan_latency PRIVATE vireo_fake_reader_bed Qt::Core)
endif()
