# Run by cpack on the staged package (CPACK_PRE_BUILD_SCRIPTS): Debian keeps
# the executables of games in /usr/games. The installed game still finds its
# data there, as ../share/pellix is /usr/share/pellix from either folder.
set(stage "${CPACK_TEMPORARY_DIRECTORY}/usr")
if(NOT EXISTS "${stage}/bin/pellix")
  message(FATAL_ERROR "the staged package has no ${stage}/bin/pellix")
endif()
file(MAKE_DIRECTORY "${stage}/games")
file(RENAME "${stage}/bin/pellix" "${stage}/games/pellix")
file(GLOB left "${stage}/bin/*")
if(NOT left)
  file(REMOVE_RECURSE "${stage}/bin")
endif()
