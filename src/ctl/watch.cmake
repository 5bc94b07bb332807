# SPDX-License-Identifier: GPL-3.0-or-later
# What `vireoctl watch` is made of beside the reader job: the provisioning journal and the
# watch loop over the core's ReaderMonitor. A library of its own, on the core and its hot-plug
# library alone, so that the command and the tests link the same objects.
add_library(vireo_watch STATIC
    ${CMAKE_CURRENT_LIST_DIR}/provisionjournal.cpp ${CMAKE_CURRENT_LIST_DIR}/provisionjournal.h
    ${CMAKE_CURRENT_LIST_DIR}/watcher.cpp ${CMAKE_CURRENT_LIST_DIR}/watcher.h)
set_target_properties(vireo_watch PROPERTIES AUTOMOC ON)
target_include_directories(vireo_watch PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vireo_watch PUBLIC vireo_hotplug)
