# SPDX-License-Identifier: GPL-3.0-or-later
# The box probe that process tests preload into the real program.
add_library(vireo_boxprobe_preload SHARED ${CMAKE_CURRENT_SOURCE_DIR}/support/preload_boxprobe.cpp)
target_link_libraries(vireo_boxprobe_preload PRIVATE Qt::Widgets)
if(TARGET tst_startup)
    add_dependencies(tst_startup vireo_boxprobe_preload)
    target_compile_definitions(tst_startup PRIVATE BOXPROBE_PRELOAD="$<TARGET_FILE:vireo_boxprobe_preload>")
endif()
