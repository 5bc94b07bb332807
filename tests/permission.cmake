# SPDX-License-Identifier: GPL-3.0-or-later
# The permission hint of "Connection failed". File modes only bind a process without root's
# override, and tests often run as root: there the suite runs in a user namespace of its own
# (unshare --user), where it keeps owning its files but loses the power to ignore their modes.
# Not a globbed tst_*.cpp test because of that wrapper.
add_executable(tst_permission permission/tst_permission.cpp)
target_link_libraries(tst_permission PRIVATE vireocfg_window vireo_test_support)
vireo_link_hidapi(tst_permission hidapi_emu)
vireo_test_program(tst_permission WINDOW)
add_dependencies(tst_permission vireocfg vireo_boxprobe_preload)
target_compile_definitions(tst_permission PRIVATE
    VIREOCFG_BINARY="$<TARGET_FILE:vireocfg>"
    BOXPROBE_PRELOAD="$<TARGET_FILE:vireo_boxprobe_preload>")
add_test(NAME tst_permission
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/permission/unprivileged.sh $<TARGET_FILE:tst_permission>)
vireo_test_environment(tst_permission DISPLAYLESS)
