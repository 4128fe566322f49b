# The Gothic stroked font of the graphics library, compiled from Debian's
# hershey-fonts-data at build time. Included by platform/CMakeLists.txt after
# pcplatform is defined, after tools/generators.cmake.
set(PC_GOTHIC_JHF /usr/share/hershey-fonts/gothiceng.jhf CACHE FILEPATH "Hershey Gothic (English) glyph file")
if(NOT EXISTS ${PC_GOTHIC_JHF})
  message(FATAL_ERROR "${PC_GOTHIC_JHF} is missing: install hershey-fonts-data (scripts/setup)")
endif()

set(PC_GOTHIC_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/gothic_font.cpp)
add_custom_command(
  OUTPUT ${PC_GOTHIC_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND ${PC_HERSHEYGEN} ${PC_GOTHIC_JHF} ${PC_GOTHIC_CPP} GothicFontData 32
  DEPENDS ${PC_GENERATORS_DEPEND} ${PC_GOTHIC_JHF}
  COMMENT "Compiling the Gothic stroked font"
  VERBATIM)
target_sources(pcplatform PRIVATE ${PC_GOTHIC_CPP})
