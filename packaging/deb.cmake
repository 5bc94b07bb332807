# The Debian package: `cpack -G DEB` in the build directory. It holds what `cmake --install`
# puts in place, under /usr. Its library dependencies come from dpkg-shlibdeps, so they follow
# the libraries the program is really linked with (Qt, hidapi); the icon font and the catalogue
# are compiled into the program and need no package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vireocfg)
set(CPACK_PACKAGE_VENDOR Quillion)
set(CPACK_PACKAGE_CONTACT "Quillion <support@quillion.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration utility for Vireo USB RFID card readers")
set(CPACK_PACKAGE_DESCRIPTION "\
Vireo Config finds the Vireo readers attached over USB HID or their serial
interface, reads their settings (indicators, RFID front ends, scanning, host
interface, output format, Mifare keys) into a form and writes them back.
The package installs a udev rule that gives the user at the local seat
access to the readers.")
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

include(CPack)
