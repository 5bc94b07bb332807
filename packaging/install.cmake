# SPDX-License-Identifier: GPL-3.0-or-later
# Installs vireoctl, the udev rules, the provisioning service, the desktop entry, its icons, the
# AppStream metainfo and the deployment guide.

set(VIREOCFG_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING
    "Where the udev rule goes, relative to the prefix (udev reads /usr/lib/udev/rules.d and /etc/udev/rules.d)")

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

# The command-line program goes next to the window's.
install(TARGETS vireoctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(VIREOCFG_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING
    "Where the provisioning service goes, relative to the prefix")
install(FILES ${CMAKE_CURRENT_LIST_DIR}/70-vireo.rules ${CMAKE_CURRENT_LIST_DIR}/71-vireo-provision.rules
        DESTINATION ${VIREOCFG_UDEV_RULES_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/vireo-provision@.service DESTINATION ${VIREOCFG_SYSTEMD_UNIT_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/deploying.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/example.quillion.vireocfg.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/example.quillion.vireocfg.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The same picture as the window icon, in the sizes the theme has it in full colour, and the
# theme's monochrome variant of it for panels that show symbolic icons.
foreach(size 24 48)
    install(FILES ${ADWAITA_DIR}/${size}x${size}/legacy/dialog-password.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME example.quillion.vireocfg.png)
endforeach()
install(FILES ${ADWAITA_DIR}/scalable/status/dialog-password-symbolic.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps
        RENAME example.quillion.vireocfg-symbolic.svg)
# The licences of what the package holds, in Debian's machine-readable form.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
