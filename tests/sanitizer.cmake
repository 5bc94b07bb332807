# SPDX-License-Identifier: GPL-3.0-or-later
# In the sanitizer build (VIREOCFG_SANITIZE) every test runs with the sanitizers'
# options: any report ends the test and leaks of third-party libraries are
# suppressed (tests/sanitizer/lsan.supp). Every test and every program the tests
# start links tests/sanitizer/fatalwarnings.cpp: a Qt warning ends the process.
if(NOT VIREOCFG_SANITIZE)
    return()
endif()

function(vireo_sanitizer_setup)
    get_property(all_tests DIRECTORY PROPERTY TESTS)
    foreach(test ${all_tests})
        # verify_asan_link_order: umockdev-wrapper preloads its library ahead of the program.
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
            "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0"
            "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0"
            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endforeach()
    get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets vireocfg vireo-emu vireoctl)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        get_target_property(libraries ${target} LINK_LIBRARIES)
        # Qt programs only; a plain hidapi client has no Qt messages.
        if(type STREQUAL "EXECUTABLE" AND libraries MATCHES "Qt::|vireocfg_window|vireo_emulator|vireo_test_support|vireoctl_lib")
            vireo_link_fatal_warnings(${target})
        endif()
    endforeach()
endfunction()
# After every test of this folder exists, including those of the files included after this one.
cmake_language(DEFER CALL vireo_sanitizer_setup)
