# SPDX-License-Identifier: GPL-3.0-or-later
# The action probe that the process tests preload into the real program,
# next to the box probe (and, over HID, the hidapi stand-in).
add_library(vireo_actionprobe_preload SHARED ${CMAKE_CURRENT_SOURCE_DIR}/support/preload_actionprobe.cpp)
target_link_libraries(vireo_actionprobe_preload PRIVATE Qt::Widgets)
foreach(process_test tst_hidprocess tst_serialprocess)
    if(TARGET ${process_test})
        add_dependencies(${process_test} vireo_actionprobe_preload vireo_boxprobe_preload)
        target_compile_definitions(${process_test} PRIVATE
            ACTIONPROBE_PRELOAD="$<TARGET_FILE:vireo_actionprobe_preload>"
            BOXPROBE_PRELOAD="$<TARGET_FILE:vireo_boxprobe_preload>")
    endif()
endforeach()
