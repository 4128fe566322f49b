# The VGA fonts, built from the console fonts of Debian's console-data at build
# time and compiled into pcplatform. Included by platform/CMakeLists.txt once
# pcplatform exists, after tools/generators.cmake.
set(PC_CONSOLEFONTS /usr/share/consolefonts CACHE PATH "Folder of the Linux console fonts (console-data)")

# 8x16: default8x16 is the one 8x16 console font whose Unicode table covers
# every CP437 glyph. 8x8: cp865-8x8 is the PC's 8x8 design in code page 865
# order, which differs from CP437 only at 9Bh, 9Dh and AFh; those three come
# from iso01.f08, the same design with a Unicode table.
set(PC_FONT_8X16 ${PC_CONSOLEFONTS}/default8x16.psf.gz)
set(PC_FONT_8X8_ORDER ${PC_CONSOLEFONTS}/cp865-8x8.psf.gz)
set(PC_FONT_8X8_REST ${PC_CONSOLEFONTS}/iso01.f08.psf.gz)
foreach(font ${PC_FONT_8X16} ${PC_FONT_8X8_ORDER} ${PC_FONT_8X8_REST})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "${font} is missing: install console-data (scripts/setup)")
  endif()
endforeach()
set(PC_FONT_OUT ${CMAKE_BINARY_DIR}/platform/generated/vga_font_data.cpp)

add_custom_command(
  OUTPUT ${PC_FONT_OUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/platform/generated
  COMMAND ${PC_FONTGEN} ${PC_FONT_OUT}
          --font Font8x16 16 ${PC_FONT_8X16}
          --font Font8x8 8 ${PC_FONT_8X8_ORDER}@order-except=9B,9D,AF ${PC_FONT_8X8_REST}
  DEPENDS ${PC_GENERATORS_DEPEND} ${PC_FONT_8X16} ${PC_FONT_8X8_ORDER} ${PC_FONT_8X8_REST}
  COMMENT "Generating the VGA fonts"
  VERBATIM)
target_sources(pcplatform PRIVATE ${PC_FONT_OUT})
