# SPDX-License-Identifier: GPL-3.0-or-later
# The project's shell scripts, checked by shellcheck. Once is enough: the normal tree only.
if(NOT VIREOCFG_SANITIZE)
    add_test(NAME shell_scripts COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-shell-scripts.sh ${CMAKE_SOURCE_DIR})
    set_tests_properties(shell_scripts PROPERTIES TIMEOUT 300 ENVIRONMENT "LC_ALL=C.UTF-8")
endif()
