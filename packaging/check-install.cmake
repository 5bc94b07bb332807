# SPDX-License-Identifier: GPL-3.0-or-later
# The install tree, its validators and the Debian package, checked from the test command.
# (Installing the package needs root and changes the system: check-deb-install.sh, by hand.)
# Checked in the normal tree only: a package of sanitized programs is not what anyone installs.
if(BUILD_TESTING AND NOT VIREOCFG_SANITIZE)
    add_test(NAME packaging_install
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-install.sh ${CMAKE_BINARY_DIR} ${QT_VERSION_MAJOR})
    # Among the longest tests: started first in a parallel run.
    set_tests_properties(packaging_install PROPERTIES TIMEOUT 600 COST 21
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endif()
