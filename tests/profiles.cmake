# SPDX-License-Identifier: GPL-3.0-or-later
# The profile tests also run the real program, with the box and action probes preloaded.
if(TARGET tst_profiles)
    add_dependencies(tst_profiles vireo_actionprobe_preload vireo_boxprobe_preload)
    target_compile_definitions(tst_profiles PRIVATE
        ACTIONPROBE_PRELOAD="$<TARGET_FILE:vireo_actionprobe_preload>"
        BOXPROBE_PRELOAD="$<TARGET_FILE:vireo_boxprobe_preload>")
endif()
