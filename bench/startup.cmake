# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up time and peak memory of the real program next to a minimal Qt Widgets
# program, measured from outside by bench_launch; driven by bench/run.sh.
add_executable(minimal_window ${CMAKE_CURRENT_SOURCE_DIR}/minimal_window.cpp)
target_link_libraries(minimal_window PRIVATE Qt::Widgets)

add_executable(bench_launch ${CMAKE_CURRENT_SOURCE_DIR}/bench_launch.cpp)

# Preloaded into vireocfg: marks "Config read" and ends the program.
add_library(preload_configread SHARED ${CMAKE_CURRENT_SOURCE_DIR}/preload_configread.cpp)
target_link_libraries(preload_configread PRIVATE Qt::Widgets)

# The same form alone, to tell the form's share from the rest of the program's start.
set(BENCH_EDITOR_DIR ${PROJECT_SOURCE_DIR}/src/editor)
add_executable(form_window ${CMAKE_CURRENT_SOURCE_DIR}/form_window.cpp
    ${BENCH_EDITOR_DIR}/qhexlineedit.cpp ${BENCH_EDITOR_DIR}/qhexlineedit.h ${BENCH_EDITOR_DIR}/vireoconfig.ui)
set_target_properties(form_window PROPERTIES AUTOMOC ON AUTOUIC ON AUTOUIC_SEARCH_PATHS ${BENCH_EDITOR_DIR})
target_include_directories(form_window PRIVATE ${BENCH_EDITOR_DIR})
target_link_libraries(form_window PRIVATE Qt::Widgets)
