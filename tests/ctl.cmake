# SPDX-License-Identifier: GPL-3.0-or-later
# vireoctl's tests: the real binary end to end against the emulator on both links (the
# preloaded hidapi stand-in, vireo-emu ptys through --port), and the window beside it where
# a test compares what both send.
foreach(name tst_ctlconfig tst_ctlhardening tst_ctlparity tst_ctlscan tst_ctlstate tst_ctlwaits tst_selector tst_vireoctl)
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/ctl/${name}.cpp)
    target_link_libraries(${name} PRIVATE vireoctl_lib vireocfg_window vireo_emulator vireo_test_support)
    vireo_link_hidapi(${name} hidapi_emu)
    vireo_test_program(${name} WINDOW)
    target_compile_definitions(${name} PRIVATE
        VIREOCTL_BINARY="$<TARGET_FILE:vireoctl>"
        VIREO_EMU_BINARY="$<TARGET_FILE:vireo-emu>"
        HIDAPI_EMU_PRELOAD="$<TARGET_FILE:hidapi_emu_preload>")
    add_dependencies(${name} vireoctl vireo-emu hidapi_emu_preload)
    add_test(NAME ${name} COMMAND ${name})
    vireo_test_environment(${name} DISPLAYLESS)
endforeach()
