# SPDX-License-Identifier: GPL-3.0-or-later
# Tests of the reader core alone: they link vireo_core and Qt Test, nothing of the
# window, so a widget creeping into the core fails their link; the headless link
# check then reads their dynamic section and vireoctl's for Qt Gui and Widgets.
set(CORE_TESTS
    tst_capabilityrules tst_readerconfig tst_profile tst_displayname tst_cdcatsession tst_hidsession tst_keydecoder)
set(CORE_TEST_BINARIES)
foreach(name ${CORE_TESTS})
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/core/${name}.cpp)
    target_link_libraries(${name} PRIVATE vireo_core vireo_emulator Qt::Test)
    vireo_link_hidapi(${name} hidapi_emu)
    # The header-only fixtures of tests/support; the helpers that need widgets are not linked.
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
    vireo_test_program(${name} CORE)
    target_compile_definitions(${name} PRIVATE TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    vireo_test_environment(${name})
    list(APPEND CORE_TEST_BINARIES $<TARGET_FILE:${name}>)
endforeach()
if(TARGET vireoctl)
    list(APPEND CORE_TEST_BINARIES $<TARGET_FILE:vireoctl>)
endif()
add_test(NAME core_links_headless
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/core/headless_link_check.sh ${QT_VERSION_MAJOR} ${CORE_TEST_BINARIES})
