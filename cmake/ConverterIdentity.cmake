# cmake -DSOURCE_DIR=... -DOUTPUT=... -DBUILD_FACTS=... [-DLIBRARIES=a;b] -P ConverterIdentity.cmake
#
# Writes OUTPUT, a header defining KORDANE_CONVERTER_IDENTITY: the SHA-256 over every file below
# SOURCE_DIR/src (its path relative to SOURCE_DIR and its bytes, in path order), the build facts
# (compiler and its version, build type, flags) and the bytes of the LIBRARIES the converter links.
# The source folder's own path is not part of it: two builds of the same commit with the same
# compiler and settings on different machines get the same identity. OUTPUT is rewritten only
# when the identity changes.
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*")
list(SORT files)
set(material "facts:${BUILD_FACTS}\n")
foreach(f IN LISTS files)
  file(SHA256 "${SOURCE_DIR}/${f}" h)
  string(APPEND material "${f}:${h}\n")
endforeach()
foreach(lib IN LISTS LIBRARIES)
  if(EXISTS "${lib}")
    get_filename_component(real "${lib}" REALPATH)
    get_filename_component(name "${real}" NAME)
    file(SHA256 "${real}" h)
    string(APPEND material "library ${name}:${h}\n")
  endif()
endforeach()
string(SHA256 identity "${material}")
set(text "// Made by ConverterIdentity.cmake when the converter is built.\n#pragma once\n#define KORDANE_CONVERTER_IDENTITY \"${identity}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
