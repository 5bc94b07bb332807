# SPDX-License-Identifier: GPL-3.0-or-later
# How the targets compile, for every CMakeLists of the tree: the Qt headers each kind of
# target precompiles, and the lighter flags and faster linker of the test programs.
#
#   vireo_precompile_qt(<target> <kind>)
#       A library of the product (or the emulator) precompiles the Qt headers of its kind itself.
#   vireo_link_fatal_warnings(<target>)
#       The program ends at a Qt warning of its own (tests/sanitizer/fatalwarnings.cpp).
#   vireo_test_program(<target> <kind> [OPTIMIZED])
#       A test or fuzz program reuses the headers precompiled once for all programs of its kind
#       and flavour, by a stand-in program that links what they all link and compiles as they
#       do. Without OPTIMIZED its own code is built
#       without optimisation and with line tables only (enough for the sanitizers' reports);
#       the product code it drives keeps the product's flags. Fuzz programs pass OPTIMIZED:
#       their own code runs once per input.
#
# Kinds: WINDOW (Qt Widgets, Serial Port and Test), CORE (Qt Core, Serial Port and Test, no Gui).
# A precompiled header only fits compilations with its own flags: clang refuses one whose
# macros or optimisation differ, so the stand-in defines nothing of its own and all programs of
# a kind and flavour get the same flags here; definitions a program adds (paths of the helper
# programs it starts) are new to the header, which both compilers accept.
#
# Measured with gcc 12 on a window test (tst_about, CPU time): 5.1 s at the product's -O2 -g,
# 5.1 s at -O0 -g1, 1.9 s at -O0 -g1 with the header; the header itself takes about 10 s once.

# Headers and libraries per kind and flavour: test programs (TEST) use Qt Test, fuzz programs
# (OPTIMIZED) do not, and a header precompiled with Qt Test's macro would not fit them.
# The window tests take the widgets they drive, not all of Qt Widgets: gcc reads its whole
# precompiled header into every file that uses it, and a smaller one loads quicker.
set(VIREO_PCH_WINDOW_TEST <QtTest> <QSerialPort> <QApplication> <QAction> <QCheckBox> <QComboBox> <QGroupBox>
    <QInputDialog> <QLabel> <QLineEdit> <QMainWindow> <QMenu> <QMessageBox> <QPainter> <QProcess> <QPushButton>
    <QRadioButton> <QSettings> <QSpinBox> <QStackedWidget> <QStatusBar> <QTabWidget> <QTemporaryDir> <QToolBar>)
set(VIREO_PCH_CORE_TEST <QtCore> <QtTest> <QSerialPort>)
set(VIREO_PCH_WINDOW_OPTIMIZED <QtWidgets> <QSerialPort>)
set(VIREO_PCH_CORE_OPTIMIZED <QtCore> <QSerialPort>)
set(VIREO_PCH_PRODUCT_WINDOW ${VIREO_PCH_WINDOW_OPTIMIZED})
set(VIREO_PCH_PRODUCT_CORE ${VIREO_PCH_CORE_OPTIMIZED})
set(VIREO_PCH_PRODUCT_EMULATOR <QtCore>)
# What every program of a kind links; the stand-in links the same, with the hidapi that the
# window's objects need (the tests' stand-in, or the fuzz programs' replay).
set(VIREO_PCH_WINDOW_TEST_LIBRARIES vireocfg_window Qt::Test hidapi_emu)
set(VIREO_PCH_CORE_TEST_LIBRARIES vireo_core Qt::Test)
set(VIREO_PCH_WINDOW_OPTIMIZED_LIBRARIES vireocfg_window vireo_hid_replay)
set(VIREO_PCH_CORE_OPTIMIZED_LIBRARIES vireo_core)

# The flags of a test program's own code; the product's flags come first on the command line.
set(VIREO_TEST_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O0> $<IF:$<CXX_COMPILER_ID:Clang>,-gline-tables-only,-g1>)

option(VIREOCFG_PRECOMPILED_HEADERS "Precompile the Qt headers of products, tests and fuzz programs" ON)

# gcc gains nothing on the product's optimised files (measured: a 17 s header for 0.7 s less on
# one file, 0.3 s more on another), clang does: it reads only what a file uses of the header.
function(vireo_precompile_qt target kind)
    if(VIREOCFG_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_precompile_headers(${target} PRIVATE ${VIREO_PCH_PRODUCT_${kind}})
    endif()
endfunction()

# A test's file from automoc is nearly always empty (the tests include their moc output):
# reading the header into it would cost more than it saves.
function(vireo_skip_precompiled_moc target)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# tests/sanitizer/fatalwarnings.cpp, compiled once for all the programs that link it.
function(vireo_link_fatal_warnings target)
    if(NOT TARGET vireo_fatal_warnings)
        add_library(vireo_fatal_warnings OBJECT ${PROJECT_SOURCE_DIR}/tests/sanitizer/fatalwarnings.cpp)
        set_target_properties(vireo_fatal_warnings PROPERTIES AUTOMOC OFF)
        target_link_libraries(vireo_fatal_warnings PRIVATE Qt::Core)
    endif()
    target_link_libraries(${target} PRIVATE vireo_fatal_warnings)
endfunction()

function(vireo_test_program target kind)
    cmake_parse_arguments(PARSE_ARGV 2 arg "OPTIMIZED" "" "")
    if(arg_OPTIMIZED)
        set(flavour OPTIMIZED)
    else()
        set(flavour TEST)
        target_compile_options(${target} PRIVATE ${VIREO_TEST_COMPILE_OPTIONS})
    endif()
    if(NOT VIREOCFG_PRECOMPILED_HEADERS)
        return()
    endif()
    string(TOLOWER "vireo_pch_${kind}_${flavour}" donor)
    if(NOT TARGET ${donor})
        set(stub ${CMAKE_BINARY_DIR}/vireo_pch/${donor}.cpp)
        file(CONFIGURE OUTPUT ${stub} CONTENT "// Generated: only here to precompile the headers.\n")
        # A library, never linked: nothing is spent on a program nobody runs, and code
        # instrumented for a fuzzer needs no fuzzer runtime here.
        add_library(${donor} STATIC EXCLUDE_FROM_ALL ${stub})
        set_target_properties(${donor} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        target_link_libraries(${donor} PRIVATE ${VIREO_PCH_${kind}_${flavour}_LIBRARIES})
        if(NOT arg_OPTIMIZED)
            target_compile_options(${donor} PRIVATE ${VIREO_TEST_COMPILE_OPTIONS})
        endif()
        target_precompile_headers(${donor} PRIVATE ${VIREO_PCH_${kind}_${flavour}})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
    vireo_skip_precompiled_moc(${target})
endfunction()
