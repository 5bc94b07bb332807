# SPDX-License-Identifier: GPL-3.0-or-later
# Tests of what `vireoctl watch` is made of, linked with the core alone (no window):
#   tst_provisionjournal  the journal file, with the hidapi stand-in like the core tests;
#   tst_readermonitor     hot-plug on a umockdev bed: its uevents reach the real libudev
#   tst_watcher           monitor, and discovery runs on the real hidapi and serial-port module.
# The umockdev tests run under umockdev-wrapper, as tst_umockdev does (tests/umockdev.cmake).
set(WATCH_TEST_BINARIES)

add_executable(tst_provisionjournal watch/tst_provisionjournal.cpp)
target_link_libraries(tst_provisionjournal PRIVATE vireo_watch Qt::Test)
vireo_link_hidapi(tst_provisionjournal hidapi_emu)
vireo_test_program(tst_provisionjournal CORE)
add_test(NAME tst_provisionjournal COMMAND tst_provisionjournal)
vireo_test_environment(tst_provisionjournal)
list(APPEND WATCH_TEST_BINARIES $<TARGET_FILE:tst_provisionjournal>)

pkg_check_modules(UMOCKDEV QUIET IMPORTED_TARGET umockdev-1.0)
find_program(UMOCKDEV_WRAPPER umockdev-wrapper)
if(UMOCKDEV_FOUND AND UMOCKDEV_WRAPPER)
    # Beds live in a short folder of the test's own (Unix socket paths); TMPDIR is deep on purpose.
    set(WATCH_TMPDIR ${CMAKE_CURRENT_BINARY_DIR}/umockdev-tmp/a-folder-deep-enough-that-no-unix-socket-path-fits-below-it)
    file(MAKE_DIRECTORY ${WATCH_TMPDIR})
    foreach(name tst_readermonitor tst_watcher)
        add_executable(${name} watch/${name}.cpp)
        target_link_libraries(${name} PRIVATE vireo_watch vireo_fake_reader_bed Qt::Test)
        vireo_link_hidapi(${name} PkgConfig::HIDAPI)
        vireo_test_program(${name} CORE)
        add_test(NAME ${name} COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:${name}>)
        vireo_test_environment(${name} MORE "TMPDIR=${WATCH_TMPDIR}")
        list(APPEND WATCH_TEST_BINARIES $<TARGET_FILE:${name}>)
    endforeach()
    # A HID reader's keyboard output through the real libevdev, on the bed's event nodes.
    add_executable(tst_keyboardcapture watch/tst_keyboardcapture.cpp)
    target_link_libraries(tst_keyboardcapture PRIVATE vireo_keyboard vireo_fake_reader_bed Qt::Test)
    vireo_test_program(tst_keyboardcapture CORE)
    add_test(NAME tst_keyboardcapture COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:tst_keyboardcapture>)
    vireo_test_environment(tst_keyboardcapture MORE "TMPDIR=${WATCH_TMPDIR}")
    list(APPEND WATCH_TEST_BINARIES $<TARGET_FILE:tst_keyboardcapture>)
    # The real `vireoctl watch`, a child of the test: the bed's uevents reach it, and the
    # test's emulated readers answer it.
    if(TARGET vireoctl)
        add_executable(tst_watchcommand watch/tst_watchcommand.cpp)
        target_link_libraries(tst_watchcommand PRIVATE vireo_core vireo_fake_reader_bed Qt::Test)
        vireo_test_program(tst_watchcommand CORE)
        target_compile_definitions(tst_watchcommand PRIVATE VIREOCTL_BINARY="$<TARGET_FILE:vireoctl>"
            VIREO_PROVISION_UNIT="${PROJECT_SOURCE_DIR}/packaging/vireo-provision@.service")
        add_dependencies(tst_watchcommand vireoctl)
        add_test(NAME tst_watchcommand COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:tst_watchcommand>)
        vireo_test_environment(tst_watchcommand MORE "TMPDIR=${WATCH_TMPDIR}")
    endif()
else()
    message(STATUS "umockdev not found: tst_readermonitor and tst_watcher are not built")
endif()

add_test(NAME watch_links_headless
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/core/headless_link_check.sh ${QT_VERSION_MAJOR} ${WATCH_TEST_BINARIES})
