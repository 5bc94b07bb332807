# SPDX-License-Identifier: GPL-3.0-or-later
# Turns the font package's name-to-codepoint map (scss lines such as
# `"save": e161,`) into the plain codepoints list the program reads:
# name, one blank, four lower-case hex digits, one entry a line.
file(STRINGS "${SCSS}" lines REGEX "^[ \t]*\"[a-z0-9_]+\": *[0-9a-fA-F]+,?[ \t]*$")
set(out "")
set(count 0)
foreach(line IN LISTS lines)
    string(REGEX MATCH "\"([a-z0-9_]+)\": *([0-9a-fA-F]+)" _ "${line}")
    set(name "${CMAKE_MATCH_1}")
    string(TOLOWER "${CMAKE_MATCH_2}" hex)
    string(LENGTH "${hex}" len)
    while(len LESS 4)
        set(hex "0${hex}")
        math(EXPR len "${len} + 1")
    endwhile()
    string(APPEND out "${name} ${hex}\n")
    set(map_${name} "${hex}")
    math(EXPR count "${count} + 1")
endforeach()

# The program's four action icons must resolve, or the build stops here.
foreach(pair logout:e9ba save:e161 sync:e627 system_update:e62a)
    string(REPLACE ":" ";" kv "${pair}")
    list(GET kv 0 name)
    list(GET kv 1 expected)
    if(NOT "${map_${name}}" STREQUAL "${expected}")
        message(FATAL_ERROR "codepoint of '${name}' is '${map_${name}}', expected ${expected}")
    endif()
endforeach()
if(count LESS 1000)
    message(FATAL_ERROR "only ${count} codepoints found in ${SCSS}")
endif()
file(WRITE "${OUT}" "${out}")
