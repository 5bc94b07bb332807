# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack after it has staged and stripped the package's files (CPACK_PRE_BUILD_SCRIPTS):
# drops the compiler's .comment and the .note section from the programs, as Debian's own
# packaging tools do; lintian counts them as unneeded.
# Each package's files are staged in a folder of its own (one per component).
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*"
     "${CPACK_TEMPORARY_DIRECTORY}/*${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
foreach(program ${programs})
    execute_process(COMMAND ${CPACK_VIREOCFG_STRIP} --remove-section=.comment --remove-section=.note "${program}"
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "strip of ${program} failed")
    endif()
endforeach()
