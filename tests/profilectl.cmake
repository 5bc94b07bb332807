# SPDX-License-Identifier: GPL-3.0-or-later
# A profile saved by the window and written by the real vireoctl: only in a tree that has it.
if(TARGET vireoctl)
    set(name tst_profile_vireoctl)
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/profilectl/${name}.cpp)
    target_link_libraries(${name} PRIVATE vireocfg_window hidapi_emu vireo_test_support)
    vireo_test_program(${name} WINDOW)
    target_compile_definitions(${name} PRIVATE VIREOCTL_BINARY="$<TARGET_FILE:vireoctl>")
    add_dependencies(${name} vireoctl)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${TEST_HOME}/runtime;XDG_CONFIG_HOME=${TEST_HOME}/${name}/config;HOME=${TEST_HOME}/${name};LC_ALL=C.UTF-8")
endif()
