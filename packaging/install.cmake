# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts in place, in two components, one Debian package each:
#   vireoctl  the command line, the udev rules, the provisioning units, the deployment guide and
#             what sites deploy with (the Ansible collection, the Puppet module, the Salt state);
#             what a headless workstation needs, without Qt Gui or Widgets;
#   vireocfg  the window, its desktop entry, icons and AppStream metainfo.
# Each program's manual page comes with it (man.cmake), vireoctl's completion too.

set(VIREOCFG_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING
    "Where the udev rule goes, relative to the prefix (udev reads /usr/lib/udev/rules.d and /etc/udev/rules.d)")
set(VIREOCFG_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING
    "Where the provisioning service goes, relative to the prefix")
# Each package's documents under its own name.
set(VIREOCTL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/vireoctl)
set(VIREOCFG_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/vireocfg)

# A manifest left by `sudo cmake --install` is root's, and an install by the tree's owner (cpack,
# the packaging test) could not write its own over it at the end; the folder is the owner's, so
# the old file can go first.
install(CODE "
    if(CMAKE_INSTALL_COMPONENT)
        set(manifest \"install_manifest_\${CMAKE_INSTALL_COMPONENT}.txt\")
    else()
        set(manifest install_manifest.txt)
    endif()
    file(REMOVE \"${CMAKE_BINARY_DIR}/\${manifest}\")" ALL_COMPONENTS)

# --- vireoctl -------------------------------------------------------------------------------------
install(TARGETS vireoctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT vireoctl)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/70-vireo.rules ${CMAKE_CURRENT_LIST_DIR}/71-vireo-provision.rules
        DESTINATION ${VIREOCFG_UDEV_RULES_DIR} COMPONENT vireoctl)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/vireo-provision@.service ${CMAKE_CURRENT_LIST_DIR}/vireo-provision.path
              ${CMAKE_CURRENT_LIST_DIR}/vireo-provision-attached.service
        DESTINATION ${VIREOCFG_SYSTEMD_UNIT_DIR} COMPONENT vireoctl)
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/libexec/trigger-readers DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vireoctl
        COMPONENT vireoctl)
install(FILES ${PROJECT_SOURCE_DIR}/docs/deploying.md DESTINATION ${VIREOCTL_DOCDIR} COMPONENT vireoctl)

# What sites deploy with, where each tool looks without configuration: Ansible's shared
# collections path, Puppet's shared module path; Salt has none of its own, so the state goes
# where Debian's formulas live, for file_roots to name. The collection's tests stay behind.
set(VIREOCFG_CONTRIB ${PROJECT_SOURCE_DIR}/contrib)
install(DIRECTORY ${VIREOCFG_CONTRIB}/ansible/ansible_collections/vireo/reader/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/ansible/collections/ansible_collections/vireo/reader COMPONENT vireoctl
        PATTERN tests EXCLUDE PATTERN __pycache__ EXCLUDE PATTERN "*.pyc" EXCLUDE)
install(DIRECTORY ${VIREOCFG_CONTRIB}/puppet/vireo_readers DESTINATION ${CMAKE_INSTALL_DATADIR}/puppet/modules
        COMPONENT vireoctl)
install(FILES ${VIREOCFG_CONTRIB}/salt/vireo_readers.sls DESTINATION ${CMAKE_INSTALL_DATADIR}/salt-formulas/env
        COMPONENT vireoctl)
# The collection as the tarball a site installs on its controllers (ansible-galaxy collection
# install), built with Debian's ansible-galaxy from a copy without the tests' leftovers.
find_program(ANSIBLE_GALAXY ansible-galaxy)
if(ANSIBLE_GALAXY)
    file(STRINGS ${VIREOCFG_CONTRIB}/ansible/ansible_collections/vireo/reader/galaxy.yml VIREO_COLLECTION_VERSION
         REGEX "^version:")
    string(REGEX REPLACE "^version: *" "" VIREO_COLLECTION_VERSION "${VIREO_COLLECTION_VERSION}")
    set(VIREO_COLLECTION_TARBALL ${CMAKE_BINARY_DIR}/packaging/vireo-reader-${VIREO_COLLECTION_VERSION}.tar.gz)
    file(GLOB_RECURSE VIREO_COLLECTION_FILES ${VIREOCFG_CONTRIB}/ansible/ansible_collections/vireo/reader/*)
    list(FILTER VIREO_COLLECTION_FILES EXCLUDE REGEX "/(__pycache__|tests/output)/")
    add_custom_command(OUTPUT ${VIREO_COLLECTION_TARBALL}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/packaging/collection
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${VIREOCFG_CONTRIB}/ansible/ansible_collections/vireo/reader
                ${CMAKE_BINARY_DIR}/packaging/collection
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/packaging/collection/tests/output
        COMMAND ${CMAKE_COMMAND} -E env ANSIBLE_HOME=${CMAKE_BINARY_DIR}/packaging/ansible-home ANSIBLE_NOCOLOR=1
                ${ANSIBLE_GALAXY} collection build --force --output-path ${CMAKE_BINARY_DIR}/packaging
                ${CMAKE_BINARY_DIR}/packaging/collection > ${CMAKE_BINARY_DIR}/packaging/collection-build.log
        DEPENDS ${VIREO_COLLECTION_FILES} VERBATIM)
    add_custom_target(ansible_collection_tarball ALL DEPENDS ${VIREO_COLLECTION_TARBALL})
    install(FILES ${VIREO_COLLECTION_TARBALL} DESTINATION ${CMAKE_INSTALL_DATADIR}/vireoctl COMPONENT vireoctl)
else()
    message(STATUS "ansible-galaxy not found: the collection's tarball is not built")
endif()

# --- vireocfg -------------------------------------------------------------------------------------
install(FILES ${CMAKE_CURRENT_LIST_DIR}/example.quillion.vireocfg.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT vireocfg)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/example.quillion.vireocfg.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT vireocfg)
# The same picture as the window icon, in the sizes the theme has it in full colour, and the
# theme's monochrome variant of it for panels that show symbolic icons.
foreach(size 24 48)
    install(FILES ${ADWAITA_DIR}/${size}x${size}/legacy/dialog-password.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME example.quillion.vireocfg.png COMPONENT vireocfg)
endforeach()
install(FILES ${ADWAITA_DIR}/scalable/status/dialog-password-symbolic.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps
        RENAME example.quillion.vireocfg-symbolic.svg COMPONENT vireocfg)

# --- both -----------------------------------------------------------------------------------------
# The licences of what each package holds, in Debian's machine-readable form.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${VIREOCTL_DOCDIR} COMPONENT vireoctl)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${VIREOCFG_DOCDIR} COMPONENT vireocfg)
