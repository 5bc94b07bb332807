# The action probe that the HID process test preloads into the real program,
# next to the hidapi stand-in and the box probe.
add_library(vireo_actionprobe_preload SHARED ${CMAKE_CURRENT_SOURCE_DIR}/support/preload_actionprobe.cpp)
target_link_libraries(vireo_actionprobe_preload PRIVATE Qt5::Widgets)
if(TARGET tst_hidprocess)
    add_dependencies(tst_hidprocess vireo_actionprobe_preload vireo_boxprobe_preload)
    target_compile_definitions(tst_hidprocess PRIVATE
        ACTIONPROBE_PRELOAD="$<TARGET_FILE:vireo_actionprobe_preload>"
        BOXPROBE_PRELOAD="$<TARGET_FILE:vireo_boxprobe_preload>")
endif()
