# cmake -DNM=... -DOBJCOPY=... -DINPUT=libexpat.a -DOUTPUT=lib.a -DHEADER=names.h -DPREFIX=p_ -P RenameExpat.cmake
#
# Expat's 8-bit build (Debian's libexpat.a) beside its 16-bit build (libexpatw) in one program:
# both define the same symbols, so every symbol the 8-bit archive defines gets PREFIX in front
# of it (definitions and the archive's own references alike), and HEADER maps each public
# XML_ name to its new name for the one source file that includes expat.h for the 8-bit build.
execute_process(COMMAND "${NM}" --defined-only --extern-only "${INPUT}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${INPUT}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
  # "0000000000000000 T XML_ParserCreate": the last word of a line with a symbol type is a name.
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([A-Za-z_][A-Za-z0-9_]*)$")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(FIND names XML_ParserCreate_MM found)
if(found EQUAL -1)
  message(FATAL_ERROR "${INPUT} does not define XML_ParserCreate_MM")
endif()
set(map "")
set(header "// Made by RenameExpat.cmake: the 8-bit Expat's public names as this program links them.\n#pragma once\n")
foreach(name IN LISTS names)
  string(APPEND map "${name} ${PREFIX}${name}\n")
  if(name MATCHES "^XML_")
    string(APPEND header "#define ${name} ${PREFIX}${name}\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}.map" "${map}")
execute_process(COMMAND "${OBJCOPY}" "--redefine-syms=${OUTPUT}.map" "${INPUT}" "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objcopy failed on ${INPUT}")
endif()
file(WRITE "${HEADER}" "${header}")
