# SPDX-License-Identifier: GPL-3.0-or-later
# The build's own rules: an edit of the form rebuilds every file that includes its header, in a
# scratch copy of the sources. The rule is the same for either Qt, so the normal tree checks it.
if(NOT VIREOCFG_SANITIZE AND VIREO_QT_MAJOR EQUAL 5)
    add_test(NAME form_header_rebuild
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-form-rebuild.sh ${CMAKE_SOURCE_DIR} ${VIREO_QT_MAJOR})
    set_tests_properties(form_header_rebuild PROPERTIES TIMEOUT 600 COST 15 ENVIRONMENT "LC_ALL=C.UTF-8")
endif()
