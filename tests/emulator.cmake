# SPDX-License-Identifier: GPL-3.0-or-later
# A real-hidapi client for tst_emulator_hid, which preloads the stand-in into it.
add_executable(emulator_preload_probe ${CMAKE_CURRENT_SOURCE_DIR}/emulator_preload_probe.cpp)
target_link_libraries(emulator_preload_probe PRIVATE PkgConfig::HIDAPI)
if(TARGET tst_emulator_hid)
    add_dependencies(tst_emulator_hid emulator_preload_probe)
    target_compile_definitions(tst_emulator_hid PRIVATE
        EMULATOR_PRELOAD_PROBE="$<TARGET_FILE:emulator_preload_probe>")
endif()
