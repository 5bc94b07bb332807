# SPDX-License-Identifier: GPL-3.0-or-later
# These tests hold a reply window of a few hundred milliseconds against real
# timers; run them alone so a busy machine does not eat the margin.
foreach(timed tst_cdcat tst_hid tst_connection)
    if(TEST ${timed})
        set_tests_properties(${timed} PROPERTIES RUN_SERIAL TRUE)
    endif()
endforeach()

# The longest tests start first (a cost in seconds, roughly their time in the sanitizer
# tree), so that a parallel run does not end waiting on one of them alone.
set(long_tests tst_startup 35 tst_profiles 28 tst_faults_serial 24 tst_vireoctl 22
    tst_cdcat 11 tst_umockdev 11 tst_faults_hid 8)
while(long_tests)
    list(POP_FRONT long_tests name cost)
    if(TEST ${name})
        set_tests_properties(${name} PROPERTIES COST ${cost})
    endif()
endwhile()
