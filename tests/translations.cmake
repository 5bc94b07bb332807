# The translation test compares the catalogue with what lupdate finds in the code.
if(TARGET tst_translations)
    target_compile_definitions(tst_translations PRIVATE LUPDATE_BINARY="$<TARGET_FILE:Qt5::lupdate>")
endif()
