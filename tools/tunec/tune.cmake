# vyo_tune(TARGET name SYMBOL namespace::array SOURCE file.tune LENGTH bytes [INCLUDE header])
#
# A static library `name` holding the module compiled from `file.tune` (in the calling folder) as the
# array `namespace::array`, exactly `bytes` long; the same module is left beside it in the build tree as
# <file>.rad, for radplay. INCLUDE names the header, relative to the calling folder, that declares the
# array; the generated source includes it, so the two cannot disagree. Users outside the folder include
# the header by the folder's name, as "appform/tune.h". The build fails, naming the source
# line, when the tune cannot be compiled or brought to its length.
function(vyo_tune)
  cmake_parse_arguments(TUNE "" "TARGET;SYMBOL;SOURCE;LENGTH;INCLUDE" "" ${ARGN})
  foreach(required TARGET SYMBOL SOURCE LENGTH)
    if(NOT TUNE_${required})
      message(FATAL_ERROR "vyo_tune: ${required} is missing")
    endif()
  endforeach()
  get_filename_component(stem ${TUNE_SOURCE} NAME_WE)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${TUNE_SOURCE})
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/${stem}_tune.cpp)
  set(rad ${CMAKE_CURRENT_BINARY_DIR}/${stem}.rad)
  set(include_option "")
  if(TUNE_INCLUDE)
    set(include_option --include ${TUNE_INCLUDE})
  endif()
  add_custom_command(
    OUTPUT ${cpp} ${rad}
    COMMAND tunec --symbol ${TUNE_SYMBOL} --length ${TUNE_LENGTH} ${include_option} --output ${cpp}
            --rad ${rad} ${source}
    DEPENDS tunec ${source}
    COMMENT "Compiling the tune ${TUNE_SOURCE}"
    VERBATIM)
  add_library(${TUNE_TARGET} STATIC ${cpp})
  target_include_directories(${TUNE_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
endfunction()
