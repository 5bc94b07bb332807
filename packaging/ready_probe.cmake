# SPDX-License-Identifier: GPL-3.0-or-later
# The probe that tells scripts/run.sh and scripts/screenshots.sh when the program has read the
# reader's settings (see ready_probe.cpp). Built, never installed.
# The scripts use the normal build; the sanitizer build has no use for it.
if(VIREOCFG_SANITIZE)
    return()
endif()
add_library(vireocfg_ready_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/ready_probe.cpp)
set_target_properties(vireocfg_ready_probe PROPERTIES AUTOMOC OFF)
target_link_libraries(vireocfg_ready_probe PRIVATE Qt::Widgets)
