# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack while it stages the package (CPACK_INSTALL_SCRIPTS), not by `cmake --install`:
# what belongs to the Debian package alone. CPack stages into $DESTDIR.
set(usr "$ENV{DESTDIR}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")
set(overrides "${usr}/share/lintian/overrides")
file(MAKE_DIRECTORY "${doc}" "${overrides}")

# The changelog, compressed as Debian wants it: -9, and -n for no name or time stamp, so that
# the same sources give the same package.
execute_process(COMMAND gzip -n -9 -c "${CPACK_VIREOCFG_DEBIAN_DIR}/changelog"
                OUTPUT_FILE "${doc}/changelog.Debian.gz" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "gzip of ${CPACK_VIREOCFG_DEBIAN_DIR}/changelog failed")
endif()
file(COPY_FILE "${CPACK_VIREOCFG_DEBIAN_DIR}/lintian-overrides" "${overrides}/${CPACK_PACKAGE_NAME}")
