# Runs when installing, where CMAKE_INSTALL_PREFIX is the prefix given to `cmake --install`: writes
# each launcher (and the window's desktop entry) with the full paths of that prefix and installs it.
# The settings come from dist/CMakeLists.txt: ZIGZO_GAMES, ZIGZO_LAUNCHER_VERSION, ZIGZO_STAGE_DIR
# and the folders ZIGZO_BINDIR, ZIGZO_LIBEXECDIR, ZIGZO_DATADIR and ZIGZO_APPLICATIONSDIR.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/launcher.cmake")

# A relative prefix (`cmake --install build --prefix stage`) counts from the folder the install runs
# in, as it does for every file installed (when installing, CMAKE_CURRENT_SOURCE_DIR is that folder).
# The launchers change folder before they start the game, so they hold it as a full path.
set(prefix "${CMAKE_INSTALL_PREFIX}")
cmake_path(ABSOLUTE_PATH prefix BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)

foreach(dir BINDIR LIBEXECDIR DATADIR APPLICATIONSDIR)
  if(IS_ABSOLUTE "${ZIGZO_${dir}}")
    set(full_${dir} "${ZIGZO_${dir}}")
  else()
    set(full_${dir} "${prefix}/${ZIGZO_${dir}}")
  endif()
endforeach()

# A folder of its own for each prefix, so installs to two prefixes at once keep their files apart.
string(MD5 prefix_hash "${prefix}")
set(stage "${ZIGZO_STAGE_DIR}/${prefix_hash}")

foreach(game IN LISTS ZIGZO_GAMES)
  zigzo_configure_launcher(${game} "${full_LIBEXECDIR}/${game}" "${full_DATADIR}/ZIGZO4.HST" "${stage}/${game}")
  file(INSTALL DESTINATION "${full_BINDIR}" TYPE PROGRAM FILES "${stage}/${game}")
endforeach()

if("zigzo-window" IN_LIST ZIGZO_GAMES)
  zigzo_configure_desktop_entry("${full_BINDIR}/zigzo-window" "${stage}/zigzo.desktop")
  file(INSTALL DESTINATION "${full_APPLICATIONSDIR}" TYPE FILE FILES "${stage}/zigzo.desktop")
endif()
