# SPDX-License-Identifier: GPL-3.0-or-later
# The README's first command, run without a display against the emulator. It builds into the
# normal tree, so it is checked there only.
if(NOT VIREOCFG_SANITIZE)
    add_test(NAME run_command COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-run-command.sh
        ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    set_tests_properties(run_command PROPERTIES TIMEOUT 300 ENVIRONMENT "LC_ALL=C.UTF-8")
endif()
