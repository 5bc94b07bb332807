# SPDX-License-Identifier: GPL-3.0-or-later
# The translation test compares the catalogue with what lupdate finds in the code.
if(TARGET tst_translations)
    target_compile_definitions(tst_translations PRIVATE LUPDATE_BINARY="$<TARGET_FILE:${VIREO_QT}::lupdate>")
endif()
# A second catalogue folder holding two Russian catalogues, to check which one is taken.
if(TARGET tst_translations)
    set(twolang_qrc ${CMAKE_CURRENT_BINARY_DIR}/twolang.qrc)
    set(twolang_rcc ${CMAKE_CURRENT_BINARY_DIR}/twolang.rcc)
    file(CONFIGURE OUTPUT ${twolang_qrc} CONTENT "<RCC>
<qresource prefix=\"/twolang\">
    <file alias=\"B_ru.qm\">${VIREOCFG_QM}</file>
    <file alias=\"a_ru_RU.qm\">${VIREOCFG_QM}</file>
</qresource>
</RCC>
")
    add_custom_command(OUTPUT ${twolang_rcc}
        COMMAND ${VIREO_QT}::rcc --binary --output ${twolang_rcc} ${twolang_qrc}
        DEPENDS ${twolang_qrc} ${VIREOCFG_QM})
    add_custom_target(tst_translations_twolang DEPENDS ${twolang_rcc})
    add_dependencies(tst_translations_twolang vireocfg_resources)
    add_dependencies(tst_translations tst_translations_twolang)
    target_compile_definitions(tst_translations PRIVATE TWOLANG_RCC="${twolang_rcc}")
endif()
