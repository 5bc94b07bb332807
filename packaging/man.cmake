# SPDX-License-Identifier: GPL-3.0-or-later
# The manual pages, gzipped as Debian wants them (-n: no name or time stamp, so builds match),
# installed by `cmake --install` and so in the package; checked against the programs' --help.

# The pages carry the date of the release they describe: the metainfo's entry for this version.
file(READ ${CMAKE_CURRENT_LIST_DIR}/example.quillion.vireocfg.metainfo.xml VIREOCFG_METAINFO)
if(NOT VIREOCFG_METAINFO MATCHES "<release version=\"${PROJECT_VERSION}\" date=\"([0-9-]+)\"")
    message(FATAL_ERROR "the metainfo has no <release> of version ${PROJECT_VERSION}")
endif()
set(VIREOCFG_MAN_DATE ${CMAKE_MATCH_1})

find_program(GZIP_PROGRAM gzip REQUIRED)

# vireo_manual_page(<program target> <page name>): builds <name>.1.gz, installs it with the program's
# component (its package), and tests that
# the page documents exactly the options the program's --help names, and for a program with
# commands every command and its options (and, if groff or mandoc is there, that it renders
# without a warning).
function(vireo_manual_page program page)
    set(source ${CMAKE_CURRENT_LIST_DIR}/man/${page}.in)
    set(page_file ${CMAKE_BINARY_DIR}/packaging/man/${page})
    configure_file(${source} ${page_file} @ONLY)
    add_custom_command(OUTPUT ${page_file}.gz
        COMMAND ${GZIP_PROGRAM} -n -9 -c ${page_file} > ${page_file}.gz
        DEPENDS ${page_file} VERBATIM)
    add_custom_target(manpage_${page} ALL DEPENDS ${page_file}.gz)
    string(REGEX MATCH "[1-8]$" section ${page})
    install(FILES ${page_file}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${program})
    if(BUILD_TESTING)
        add_test(NAME manpage_${page}
            COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-manpage.sh ${page_file} $<TARGET_FILE:${program}>)
        set_tests_properties(manpage_${page} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
    endif()
endfunction()

vireo_manual_page(vireocfg vireocfg.1)
# The command-line tool's page and bash completion come with the tool.
if(TARGET vireoctl)
    vireo_manual_page(vireoctl vireoctl.1)
    find_package(PkgConfig QUIET)
    pkg_get_variable(VIREOCFG_COMPLETIONS_DIR bash-completion completionsdir)
    if(NOT VIREOCFG_COMPLETIONS_DIR)
        set(VIREOCFG_COMPLETIONS_DIR /usr/share/bash-completion/completions)
    endif()
    # The .pc file gives an absolute path under /usr; below another prefix the same place relative to it.
    string(REGEX REPLACE "^/usr/" "" VIREOCFG_COMPLETIONS_DIR "${VIREOCFG_COMPLETIONS_DIR}")
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/vireoctl.bash-completion
            DESTINATION ${VIREOCFG_COMPLETIONS_DIR} RENAME vireoctl COMPONENT vireoctl)
    if(BUILD_TESTING)
        add_test(NAME completion_vireoctl
            COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-completion.sh
                    ${CMAKE_CURRENT_LIST_DIR}/vireoctl.bash-completion $<TARGET_FILE:vireoctl>)
        # The serial numbers it offers come from a fake sysfs (umockdev-run).
        add_test(NAME completion_vireoctl_serials
            COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-completion-serials.sh
                    ${CMAKE_CURRENT_LIST_DIR}/vireoctl.bash-completion)
    endif()
endif()
