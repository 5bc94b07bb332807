# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on Wayland (weston's headless backend, Qt's wayland platform) reads the
# configuration from the emulator. The Qt 5 tree checks it: its platform plugin is qtwayland5.
if(NOT VIREOCFG_SANITIZE AND VIREO_QT_MAJOR EQUAL 5)
    add_test(NAME wayland_read COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-wayland.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(wayland_read PROPERTIES TIMEOUT 300 ENVIRONMENT "LC_ALL=C.UTF-8")
endif()
