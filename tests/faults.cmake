# SPDX-License-Identifier: GPL-3.0-or-later
# The fault tests also run the real program, with the box and action probes preloaded.
foreach(fault_test tst_faults_serial tst_faults_hid)
    if(TARGET ${fault_test})
        add_dependencies(${fault_test} vireo_actionprobe_preload vireo_boxprobe_preload)
        target_compile_definitions(${fault_test} PRIVATE
            ACTIONPROBE_PRELOAD="$<TARGET_FILE:vireo_actionprobe_preload>"
            BOXPROBE_PRELOAD="$<TARGET_FILE:vireo_boxprobe_preload>")
    endif()
endforeach()
