# SPDX-License-Identifier: GPL-3.0-or-later
# These tests hold a reply window of a few hundred milliseconds against real
# timers; run them alone so a busy machine does not eat the margin.
foreach(timed tst_cdcat tst_hid tst_connection)
    if(TEST ${timed})
        set_tests_properties(${timed} PROPERTIES RUN_SERIAL TRUE)
    endif()
endforeach()
