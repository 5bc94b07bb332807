# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in the build directory. It holds what `cmake --install`
# puts in place, under /usr. Its library dependencies come from dpkg-shlibdeps, so they follow
# the libraries the program is really linked with (Qt, hidapi); the icon font and the catalogue
# are compiled into the program and need no package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vireocfg)
set(CPACK_PACKAGE_VENDOR Quillion)
set(CPACK_PACKAGE_CONTACT "Quillion <support@quillion.example>")
# What `apt search rfid`, `apt search card reader` or `apt show vireocfg` tell a user.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for Vireo USB RFID card readers")
set(CPACK_PACKAGE_DESCRIPTION "\
Vireo Config sets up the Vireo RFID card readers made by Quillion (USB id
0483:a26a): desktop readers that pass the identifiers of 125 kHz (EM) and
13.56 MHz (Mifare, NTAG) cards to the computer, typed as keystrokes or sent
over a serial line.

It finds the readers attached over USB HID or their USB serial interface,
reads their settings into a form and writes them back: LED and buzzer, the
two RFID front ends, receiver gain, scanning mode and interval, host
interface, the output format of card identifiers, and the keys for Mifare
Classic, Mifare Ultralight/NTAG and Mifare Plus cards. It can also switch a
reader into its firmware-upgrade mode.")
if(TARGET vireoctl)
    string(APPEND CPACK_PACKAGE_DESCRIPTION "

The command-line tool vireoctl lists the attached readers, saves a reader's
settings to a profile file, and writes a profile to one reader, to every
attached reader, or to each reader as it is plugged in.")
endif()
string(APPEND CPACK_PACKAGE_DESCRIPTION "

The package installs a udev rule that gives the user at the local seat
access to the readers, so no root is needed.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quillion.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program loads hidapi on first use (src/hidapi), which the library scan cannot see; the
# version is the one the scan gave for the functions it calls.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libhidapi-hidraw0 (>= 0.8.0~rc1+git20140201.3a66d4e+dfsg)")
# Qt's own dialog buttons in the user's language; the program runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qttranslations5-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# The package's changelog (debian/changelog, whose latest entry must be this version) and
# lintian's overrides: staged by debian/package-files.cmake, in the package only.
set(CPACK_VIREOCFG_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
file(STRINGS ${CPACK_VIREOCFG_DEBIAN_DIR}/changelog VIREOCFG_CHANGELOG_TOP LIMIT_COUNT 1)
set(VIREOCFG_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
if(NOT VIREOCFG_CHANGELOG_TOP MATCHES "^vireocfg \\(${VIREOCFG_DEB_VERSION}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog: the latest entry is not ${VIREOCFG_DEB_VERSION}")
endif()
set(CPACK_INSTALL_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/package-files.cmake)
# After CPack's own strip, the programs also lose .comment and .note, as with Debian's tools.
set(CPACK_VIREOCFG_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/strip-notes.cmake)
# lintian (check-install.sh) then finds no error and no warning. One informational remark stays,
# hardening-no-bindnow: Debian 12's default build flags leave immediate binding off as well, and
# with it on every start would resolve all of Qt's symbols before the window shows.

include(CPack)
