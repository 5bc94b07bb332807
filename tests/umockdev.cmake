# SPDX-License-Identifier: GPL-3.0-or-later
# The end-to-end test on fake device nodes: the real hidapi hidraw library and the
# real Qt serial-port module find emulated readers in a umockdev test bed, in the
# test's own window and in the real program started on the bed. It links the real
# hidapi, so it cannot be one of the globbed tst_*.cpp tests, and it runs under
# umockdev-wrapper, which preloads the library that redirects /sys and /dev (the
# program it starts inherits both the preload and the bed's directory).
pkg_check_modules(UMOCKDEV QUIET IMPORTED_TARGET umockdev-1.0)
find_program(UMOCKDEV_WRAPPER umockdev-wrapper)
if(NOT UMOCKDEV_FOUND OR NOT UMOCKDEV_WRAPPER)
    message(STATUS "umockdev not found: tst_umockdev is not built")
    return()
endif()

# The bed, compiled once for every test that builds one (here and in tests/watch.cmake), with
# no precompiled Qt headers: GLib's headers must come before Qt's, which define some of their
# names as macros.
add_library(vireo_fake_reader_bed STATIC
    umockdev/fakereaderbed.cpp umockdev/fakereaderbed.h
    umockdev/ptymasterlink.cpp umockdev/ptymasterlink.h)
target_include_directories(vireo_fake_reader_bed PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/umockdev)
target_link_libraries(vireo_fake_reader_bed PUBLIC vireo_emulator PkgConfig::UMOCKDEV Qt::Core)

add_executable(tst_umockdev umockdev/tst_umockdev.cpp)
target_link_libraries(tst_umockdev PRIVATE vireocfg_window vireo_fake_reader_bed vireo_test_support)
vireo_link_hidapi(tst_umockdev PkgConfig::HIDAPI)
vireo_test_program(tst_umockdev WINDOW)
add_dependencies(tst_umockdev vireocfg vireo_actionprobe_preload vireo_boxprobe_preload)
target_compile_definitions(tst_umockdev PRIVATE
    VIREOCFG_BINARY="$<TARGET_FILE:vireocfg>"
    ACTIONPROBE_PRELOAD="$<TARGET_FILE:vireo_actionprobe_preload>"
    BOXPROBE_PRELOAD="$<TARGET_FILE:vireo_boxprobe_preload>")

# The test keeps its beds in a short folder of its own under /tmp, whatever TMPDIR says: their
# Unix sockets would not fit under a deep one. The TMPDIR given here is deep on purpose, so that a
# bed put under TMPDIR fails here, in any checkout.
set(UMOCKDEV_TMPDIR
    ${CMAKE_CURRENT_BINARY_DIR}/umockdev-tmp/a-folder-deep-enough-that-no-unix-socket-path-fits-below-it)
file(MAKE_DIRECTORY ${UMOCKDEV_TMPDIR})
add_test(NAME tst_umockdev COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:tst_umockdev>)
vireo_test_environment(tst_umockdev DISPLAYLESS MORE "TMPDIR=${UMOCKDEV_TMPDIR}")
