# SPDX-License-Identifier: GPL-3.0-or-later
# A profile saved by the window and written by the real vireoctl: only in a tree that has it.
if(TARGET vireoctl)
    set(name tst_profile_vireoctl)
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/profilectl/${name}.cpp)
    target_link_libraries(${name} PRIVATE vireocfg_window vireo_test_support)
    vireo_link_hidapi(${name} hidapi_emu)
    vireo_test_program(${name} WINDOW)
    target_compile_definitions(${name} PRIVATE VIREOCTL_BINARY="$<TARGET_FILE:vireoctl>")
    add_dependencies(${name} vireoctl)
    add_test(NAME ${name} COMMAND ${name})
    vireo_test_environment(${name} DISPLAYLESS)
endif()
