# assetproc_convert(): one build step per exported asset.
#
#   assetproc_convert(TARGET <name> PLATFORM <pc|x360|ps3> OUTPUT_DIR <dir> INPUTS <file>...
#                     [BYTESWAP] [ALL] [OUTPUTS_VAR <var>] [DEPENDS <target>...]
#                     [CACHE <folder or http(s) URL>])
#
# Declares the custom target <name> and, for every input, one custom command that runs
# AssetProc::assetproc on that input alone and names the exact files it writes into OUTPUT_DIR:
#
#   *.evt, *.anb                 the file of the same name
#   *.ani.xml                    <stem>.ani and <stem>.gad (stem: the name up to ".ani.xml")
#   *msh.xml, *mdi.xml           <stem> (the name up to its first ".xml" in any letter case);
#                                the option word mmdtogff is given for these inputs automatically
#   *mmh.xml                     <stem>mmh and <stem>phy (stem: the name up to the first "mmh.xml")
#   any input, with BYTESWAP     the file of the same name, a finished GFF file rewritten in the
#                                byte order of PLATFORM (the option word byteswapgff)
#
# Endings are compared without ASCII case, as the converter does; where the converter cuts a
# stem at a case-sensitive ending and finds none, the whole file name is the stem. An input that
# no conversion takes, two inputs that give the same output, and an output that would overwrite
# its input stop the configuration with a message naming them.
#
# Each step depends on its input and on the converter's executable (a new converter build
# reconverts everything). When a conversion fails, or does not write every output it should,
# the step removes all of its outputs and fails with the converter's messages and its log, so
# the next build tries it again. The warnings of a step that succeeds appear in the build's output,
# as a compiler's do. With CACHE (or ASSETPROC_CACHE in the build's environment) every step
# takes its outputs from that cache when it holds them for the same input, platform and
# converter. The converter's log of each step is kept in
# <build dir>/assetproc_logs/<target>/<input name>.log (unless ASSETPROC_LOG is set in the
# environment of the build), what it printed in .log.out and .log.err next to it. The step runs
# through a small POSIX shell script (AssetProcStep.sh): it starts several times faster than
# `cmake -P`, which matters with thousands of small exports. Relative inputs are taken from the
# current source folder, a relative OUTPUT_DIR from the current build folder. ALL adds the
# target to the default build; OUTPUTS_VAR receives the list of every output (also in the
# target property ASSETPROC_OUTPUTS). Inputs that are outputs of another assetproc_convert()
# target make this target depend on that one; DEPENDS names further targets that make inputs
# and must be built first.
include_guard(GLOBAL)

set(_ASSETPROC_STEP_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/AssetProcStep.sh")

# The file names (without folder) that the converter writes for one input, and the option word
# the input needs; empty names when no conversion takes it.
function(_assetproc_map_input input byteswap names_var option_var)
  get_filename_component(name "${input}" NAME)
  string(TOLOWER "${name}" lower)
  set(names "")
  set(option "")
  if(byteswap)
    set(names "${name}")
    set(option byteswapgff)
  elseif(lower MATCHES "mmh\\.xml$")
    string(FIND "${name}" "mmh.xml" at)
    set(stem "${name}")
    if(at GREATER -1)
      string(SUBSTRING "${name}" 0 ${at} stem)
    endif()
    set(names "${stem}mmh" "${stem}phy")
  elseif(lower MATCHES "(msh|mdi)\\.xml$")
    string(FIND "${lower}" ".xml" at)
    string(SUBSTRING "${name}" 0 ${at} stem)
    set(names "${stem}")
    set(option mmdtogff)
  elseif(lower MATCHES "\\.(evt|anb)$")
    set(names "${name}")
  elseif(lower MATCHES "\\.ani\\.xml$")
    string(FIND "${name}" ".ani.xml" at)
    set(stem "${name}")
    if(at GREATER -1)
      string(SUBSTRING "${name}" 0 ${at} stem)
    endif()
    set(names "${stem}.ani" "${stem}.gad")
  endif()
  set(${names_var} "${names}" PARENT_SCOPE)
  set(${option_var} "${option}" PARENT_SCOPE)
endfunction()

function(assetproc_convert)
  cmake_parse_arguments(PARSE_ARGV 0 arg "ALL;BYTESWAP" "TARGET;PLATFORM;OUTPUT_DIR;OUTPUTS_VAR;CACHE" "INPUTS;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "assetproc_convert: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required IN ITEMS TARGET PLATFORM OUTPUT_DIR)
    if(NOT arg_${required})
      message(FATAL_ERROR "assetproc_convert: ${required} is required")
    endif()
  endforeach()
  string(TOLOWER "${arg_PLATFORM}" platform)
  if(NOT platform MATCHES "^(pc|x360|ps3)$")
    message(FATAL_ERROR "assetproc_convert(${arg_TARGET}): unknown PLATFORM \"${arg_PLATFORM}\" (pc, x360 or ps3)")
  endif()
  if(NOT TARGET AssetProc::assetproc)
    message(FATAL_ERROR "assetproc_convert: the target AssetProc::assetproc is missing (find_package(AssetProc))")
  endif()
  get_filename_component(outdir "${arg_OUTPUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  set(converter "$<TARGET_FILE:AssetProc::assetproc>")
  # CACHE: every step takes its outputs from that cache when it holds them (without it, the
  # environment variable ASSETPROC_CACHE of the build, if set, does the same).
  set(cache_args "")
  if(arg_CACHE)
    set(cache_location "${arg_CACHE}")
    if(NOT cache_location MATCHES "^https?://")
      get_filename_component(cache_location "${cache_location}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    endif()
    set(cache_args -cache "${cache_location}")
  endif()
  set(logdir "${CMAKE_CURRENT_BINARY_DIR}/assetproc_logs/${arg_TARGET}")
  file(MAKE_DIRECTORY "${logdir}")

  set(all_outputs "")
  set(producers ${arg_DEPENDS})
  foreach(input IN LISTS arg_INPUTS)
    get_filename_component(input "${input}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_property(producer GLOBAL PROPERTY "_ASSETPROC_TARGET:${input}")
    if(producer)
      list(APPEND producers ${producer})
    endif()
    get_filename_component(name "${input}" NAME)
    if(IS_DIRECTORY "${input}")
      message(FATAL_ERROR "assetproc_convert(${arg_TARGET}): ${input} is a folder; list its files")
    endif()
    _assetproc_map_input("${input}" "${arg_BYTESWAP}" names option)
    if(NOT names)
      message(FATAL_ERROR "assetproc_convert(${arg_TARGET}): no conversion takes ${input} "
                          "(known: *.evt, *.anb, *.ani.xml, *msh.xml, *mdi.xml, *mmh.xml, or any GFF file with BYTESWAP)")
    endif()
    set(outputs "")
    foreach(n IN LISTS names)
      if(n STREQUAL "")
        message(FATAL_ERROR "assetproc_convert(${arg_TARGET}): ${input} gives an output with an empty name")
      endif()
      set(output "${outdir}/${n}")
      file(REAL_PATH "${output}" output_real)
      file(REAL_PATH "${input}" input_real)
      if(output STREQUAL input OR output_real STREQUAL input_real)
        message(FATAL_ERROR "assetproc_convert(${arg_TARGET}): converting ${input} would overwrite it; choose another OUTPUT_DIR")
      endif()
      get_property(owner GLOBAL PROPERTY "_ASSETPROC_OUTPUT:${output}")
      if(owner)
        message(FATAL_ERROR "assetproc_convert(${arg_TARGET}): ${input} and ${owner} both give ${output}")
      endif()
      set_property(GLOBAL PROPERTY "_ASSETPROC_OUTPUT:${output}" "${input}")
      set_property(GLOBAL PROPERTY "_ASSETPROC_TARGET:${output}" "${arg_TARGET}")
      list(APPEND outputs "${output}")
    endforeach()
    list(LENGTH outputs count)
    add_custom_command(OUTPUT ${outputs}
      COMMAND sh "${_ASSETPROC_STEP_SCRIPT}" "${logdir}/${name}.log" ${count} ${outputs}
              "${converter}" -outdir "${outdir}/" -platform ${platform} ${cache_args} ${option} "${input}"
      DEPENDS "${input}" "${converter}" "${_ASSETPROC_STEP_SCRIPT}"
      COMMENT "Converting ${name} for ${platform}"
      VERBATIM)
    list(APPEND all_outputs ${outputs})
  endforeach()

  set(all "")
  if(arg_ALL)
    set(all ALL)
  endif()
  add_custom_target(${arg_TARGET} ${all} DEPENDS ${all_outputs})
  # Inputs made by another target: that target first. Without it the Makefile generators would
  # copy the producing steps into this target too and could run them twice at once.
  list(REMOVE_DUPLICATES producers)
  if(producers)
    add_dependencies(${arg_TARGET} ${producers})
  endif()
  set_property(TARGET ${arg_TARGET} PROPERTY ASSETPROC_OUTPUTS "${all_outputs}")
  if(arg_OUTPUTS_VAR)
    set(${arg_OUTPUTS_VAR} "${all_outputs}" PARENT_SCOPE)
  endif()
endfunction()
