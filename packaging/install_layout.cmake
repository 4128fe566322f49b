# Where an installed suite keeps its files: Debian's layout, through
# GNUInstallDirs, under CMAKE_INSTALL_PREFIX (make install PREFIX=..., /usr
# for the Debian package). Included by the top CMakeLists.txt before the
# folders, so that each folder installs its targets beside their
# definitions with these destinations (packaging/README.md):
#   install(TARGETS gyfedit)                                   programs: CMAKE_INSTALL_BINDIR
#   install(TARGETS drox DESTINATION ${PC_INSTALL_GAMESDIR})   the game: games/
#   install(TARGETS M LIBRARY DESTINATION ${PC_INSTALL_MODULEDIR})  a module the programs load
# The rest (manual pages, desktop entries, icons, completions, the package)
# is packaging/CMakeLists.txt's.
include(GNUInstallDirs)
set(PC_INSTALL_GAMESDIR games)
set(PC_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/${PROJECT_NAME})
