# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages: `cpack -G DEB` in the build directory. They hold what `cmake --install`
# puts in place, under /usr. Their library dependencies come from dpkg-shlibdeps, so they follow
# the libraries the programs are really linked with (Qt, hidapi); the icon font and the catalogue
# are compiled into the window's program and need no package.
set(CPACK_GENERATOR DEB)
# Two packages from one build, one per install component (install.cmake): `cpack -G DEB` makes
# vireoctl_<version>_<arch>.deb and vireocfg_<version>_<arch>.deb.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL vireoctl vireocfg)
set(CPACK_PACKAGE_NAME vireocfg)
set(CPACK_DEBIAN_PACKAGE_SOURCE vireocfg)
set(CPACK_DEBIAN_VIREOCTL_PACKAGE_NAME vireoctl)
set(CPACK_DEBIAN_VIREOCFG_PACKAGE_NAME vireocfg)
set(CPACK_PACKAGE_VENDOR Quillion)
set(CPACK_PACKAGE_CONTACT "Quillion <support@quillion.example>")
# What `apt search rfid`, `apt search card reader` or `apt show vireocfg` tell a user; the first
# line is the summary.
set(VIREOCFG_READERS_TEXT "\
Vireo readers are the desktop RFID card readers made by Quillion (USB id
0483:a26a): they pass the identifiers of 125 kHz (EM) and 13.56 MHz (Mifare,
NTAG) cards to the computer, typed as keystrokes or sent over a serial line.")
set(CPACK_COMPONENT_VIREOCTL_DESCRIPTION "\
command-line tool for Vireo USB RFID card readers
${VIREOCFG_READERS_TEXT}

vireoctl lists the attached readers, saves a reader's settings to a profile
file, compares readers with a profile, writes a profile to one reader, to
every attached reader, or to each reader as it is plugged in (with the
provisioning service and its udev rule), and shows the cards they read. It
needs no display.

The package also installs a udev rule that gives the user at the local seat
access to the readers, so no root is needed, and what sites deploy with: an
Ansible collection, a Puppet module and a Salt state.")
set(CPACK_COMPONENT_VIREOCFG_DESCRIPTION "\
configuration tool for Vireo USB RFID card readers
${VIREOCFG_READERS_TEXT}

Vireo Config finds the readers attached over USB HID or their USB serial
interface, reads their settings into a form and writes them back: LED and
buzzer, the two RFID front ends, receiver gain, scanning mode and interval,
host interface, the output format of card identifiers, and the keys for
Mifare Classic, Mifare Ultralight/NTAG and Mifare Plus cards. It can also
switch a reader into its firmware-upgrade mode.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 2)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quillion.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(VIREOCFG_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
# vireoctl links hidapi, which the library scan finds. The window's program loads it on first use
# (src/hidapi), which the scan cannot see; the version is the one the scan gives for the
# functions it calls. The window also needs the udev rule and the command line at its version.
set(CPACK_DEBIAN_VIREOCFG_PACKAGE_DEPENDS
    "vireoctl (= ${VIREOCFG_DEB_VERSION}), libhidapi-hidraw0 (>= 0.8.0~rc1+git20140201.3a66d4e+dfsg)")
# Qt's own dialog buttons in the user's language; the program runs without them.
if(QT_VERSION_MAJOR EQUAL 5)
    set(CPACK_DEBIAN_VIREOCFG_PACKAGE_RECOMMENDS qttranslations5-l10n)
else()
    set(CPACK_DEBIAN_VIREOCFG_PACKAGE_RECOMMENDS qt6-translations-l10n)
endif()
set(CPACK_DEBIAN_VIREOCTL_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# Each package's changelog (debian/changelog, whose latest entry must be this version) and
# lintian's overrides: in the packages only (EXCLUDE_FROM_ALL keeps them out of a plain
# `cmake --install`, which names no component).
set(VIREOCFG_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
file(STRINGS ${VIREOCFG_DEBIAN_DIR}/changelog VIREOCFG_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT VIREOCFG_CHANGELOG_TOP MATCHES "^vireocfg \\(${VIREOCFG_DEB_VERSION}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog: the latest entry is not ${VIREOCFG_DEB_VERSION}")
endif()
# Compressed as Debian wants it: -9, and -n for no name or time stamp, so that the same sources
# give the same package.
set(VIREOCFG_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/debian/changelog.Debian.gz)
add_custom_command(OUTPUT ${VIREOCFG_CHANGELOG_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/debian
    COMMAND ${GZIP_PROGRAM} -n -9 -c ${VIREOCFG_DEBIAN_DIR}/changelog > ${VIREOCFG_CHANGELOG_GZ}
    DEPENDS ${VIREOCFG_DEBIAN_DIR}/changelog VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${VIREOCFG_CHANGELOG_GZ})
foreach(package vireoctl vireocfg)
    install(FILES ${VIREOCFG_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
            COMPONENT ${package} EXCLUDE_FROM_ALL)
endforeach()
install(FILES ${VIREOCFG_DEBIAN_DIR}/vireoctl.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME vireoctl COMPONENT vireoctl EXCLUDE_FROM_ALL)
# After CPack's own strip, the programs also lose .comment and .note, as with Debian's tools.
set(CPACK_VIREOCFG_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/strip-notes.cmake)
# lintian (check-install.sh) then finds no error and no warning. One informational remark stays,
# hardening-no-bindnow: Debian 12's default build flags leave immediate binding off as well, and
# with it on every start would resolve all of Qt's symbols before the window shows.

include(CPack)
