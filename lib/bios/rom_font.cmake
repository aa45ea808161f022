# The VGA ROM character shapes, made at build time from Debian's console-data fonts by tools/fontembed.
# Sets ROM_FONT_SOURCES to the generated source.
set(VYO_CONSOLE_FONT_DIR /usr/share/consolefonts CACHE PATH
    "Where Debian's console-data package keeps its fonts (default8x16.psf.gz, default8x9.psf.gz)")

find_program(VYO_GZIP gzip)
if(NOT VYO_GZIP)
  message(FATAL_ERROR "gzip is needed to unpack the console-data fonts")
endif()

set(_rom_font_dir ${CMAKE_CURRENT_BINARY_DIR}/rom_font)
file(MAKE_DIRECTORY ${_rom_font_dir})
set(_rom_font_psfs)
foreach(_name default8x16 default8x9)
  set(_gz ${VYO_CONSOLE_FONT_DIR}/${_name}.psf.gz)
  if(NOT EXISTS ${_gz})
    message(FATAL_ERROR "${_gz} not found: the VGA ROM font is built from Debian's console-data package "
                        "(apt-get install console-data), or set VYO_CONSOLE_FONT_DIR to where its fonts are")
  endif()
  add_custom_command(
    OUTPUT ${_rom_font_dir}/${_name}.psf
    COMMAND ${VYO_GZIP} -dc ${_gz} > ${_rom_font_dir}/${_name}.psf
    DEPENDS ${_gz}
    COMMENT "Unpacking console-data ${_name}.psf.gz"
    VERBATIM)
  list(APPEND _rom_font_psfs ${_rom_font_dir}/${_name}.psf)
endforeach()

add_custom_command(
  OUTPUT ${_rom_font_dir}/rom_font.cpp
  COMMAND fontembed ${_rom_font_psfs} ${_rom_font_dir}/rom_font.cpp
  DEPENDS fontembed ${_rom_font_psfs}
  COMMENT "Embedding the VGA ROM font"
  VERBATIM)

set(ROM_FONT_SOURCES ${_rom_font_dir}/rom_font.cpp)
