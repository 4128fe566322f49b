# The build-time generators (fontgen, hersheygen) as commands for
# add_custom_command: built here from their sources, or, in a cross build
# (the browser's), built for this machine in a build folder of their own and
# run from there. Sets PC_FONTGEN and PC_HERSHEYGEN to what to run, and
# PC_GENERATORS_DEPEND to what the generating commands depend on.
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(native ${CMAKE_BINARY_DIR}/native-generators)
  set(PC_FONTGEN ${native}/tools/fontgen/fontgen)
  set(PC_HERSHEYGEN ${native}/tools/hersheygen)
  ExternalProject_Add(native_generators
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${native}
    CMAKE_ARGS -DPC_GENERATORS_ONLY=ON -DCMAKE_BUILD_TYPE=Release
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${native} --target fontgen hersheygen
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${PC_FONTGEN} ${PC_HERSHEYGEN})
  set(PC_GENERATORS_DEPEND native_generators)
  return()
endif()

add_executable(fontgen ${CMAKE_SOURCE_DIR}/tools/fontgen/fontgen.cpp ${CMAKE_SOURCE_DIR}/platform/cp437.cpp)
target_include_directories(fontgen PRIVATE ${CMAKE_SOURCE_DIR})
find_package(ZLIB REQUIRED)
target_link_libraries(fontgen PRIVATE ZLIB::ZLIB)
set_target_properties(fontgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/fontgen)

add_executable(hersheygen ${CMAKE_SOURCE_DIR}/tools/hersheygen/main.cpp ${CMAKE_SOURCE_DIR}/platform/hershey_jhf.cpp)
target_include_directories(hersheygen PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(hersheygen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(PC_FONTGEN $<TARGET_FILE:fontgen>)
set(PC_HERSHEYGEN $<TARGET_FILE:hersheygen>)
set(PC_GENERATORS_DEPEND fontgen hersheygen)
