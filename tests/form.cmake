# SPDX-License-Identifier: GPL-3.0-or-later
# The form test builds the generated form on a bare main window, so it reads
# the form header that uic makes for the product library.
if(TARGET tst_form)
    target_include_directories(tst_form PRIVATE
        $<TARGET_PROPERTY:vireocfg_window,BINARY_DIR>/vireocfg_window_autogen/include)
    add_dependencies(tst_form vireocfg_window_autogen)
endif()
