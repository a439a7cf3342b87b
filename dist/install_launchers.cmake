# Runs when installing, where CMAKE_INSTALL_PREFIX is the prefix given to `cmake --install`: writes
# the launchers, the window's desktop entry and the manual page with the full paths of that prefix
# and installs them. The settings come from dist/CMakeLists.txt (ZIGZO_SETTINGS there).
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/launcher.cmake")

# A relative prefix (`cmake --install build --prefix stage`) counts from the folder the install runs
# in, as it does for every file installed (when installing, CMAKE_CURRENT_SOURCE_DIR is that folder).
# The launchers change folder before they start the game, so they hold it as a full path.
set(prefix "${CMAKE_INSTALL_PREFIX}")
cmake_path(ABSOLUTE_PATH prefix BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)

foreach(dir BINDIR LIBEXECDIR DATADIR APPLICATIONSDIR MANDIR)
  zigzo_full_path(full_${dir} "${ZIGZO_${dir}}" "${prefix}")
endforeach()

# A folder of its own for each prefix, so installs to two prefixes at once keep their files apart.
string(MD5 prefix_hash "${prefix}")
set(stage "${ZIGZO_STAGE_DIR}/${prefix_hash}")

# zigzo_install_launcher(game): the launcher of zigzo or zigzo-window, and the window's desktop entry.
function(zigzo_install_launcher game)
  zigzo_configure_launcher(${game} "${full_LIBEXECDIR}/${game}" "${full_DATADIR}/defaults/ZIGZO4.HST" "${stage}/${game}")
  file(INSTALL DESTINATION "${full_BINDIR}" TYPE PROGRAM FILES "${stage}/${game}")
  if(game STREQUAL "zigzo-window")
    zigzo_configure_desktop_entry("${full_BINDIR}/zigzo-window" "${stage}/${ZIGZO_APP_ID}.desktop")
    file(INSTALL DESTINATION "${full_APPLICATIONSDIR}" TYPE FILE FILES "${stage}/${ZIGZO_APP_ID}.desktop")
  endif()
endfunction()

# zigzo_install_manual_page(): zigzo(6), naming this install's folders.
function(zigzo_install_manual_page)
  zigzo_configure_manual_page("${prefix}" "${stage}/zigzo.6")
  file(INSTALL DESTINATION "${full_MANDIR}/man6" TYPE FILE FILES "${stage}/zigzo.6")
endfunction()

# zigzo_install_shared_table(): as root and not into a DESTDIR, the helper zigzo-score setgid games
# (2755 root:games, never setuid) and, into the prefix configured, the shared folder 2770 root:games,
# made when missing; a folder already there keeps its owner and mode (an administrator's choice, or
# dpkg-statoverride's).
function(zigzo_install_shared_table)
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
  endif()
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND getent group games RESULT_VARIABLE no_games OUTPUT_QUIET)
  if(NOT uid STREQUAL "0" OR NOT no_games EQUAL 0)
    message(STATUS "The shared table is not set up (it needs root and the games group): zigzo --shared falls back to the player's own tables")
    return()
  endif()
  set(helper "${full_LIBEXECDIR}/zigzo-score")
  execute_process(COMMAND chown root:games "${helper}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND chmod 2755 "${helper}" COMMAND_ERROR_IS_FATAL ANY)
  # The machine's folder only for the install the build was configured for: an install into
  # another prefix (a test's, a staging tree's) makes nothing outside it.
  cmake_path(ABSOLUTE_PATH ZIGZO_CONFIGURED_PREFIX NORMALIZE OUTPUT_VARIABLE configured)
  if(NOT IS_DIRECTORY "${ZIGZO_SHARED_DIR}" AND NOT configured STREQUAL prefix)
    message(STATUS "The shared folder ${ZIGZO_SHARED_DIR} is not made by an install into another prefix than ${configured}")
  elseif(NOT IS_DIRECTORY "${ZIGZO_SHARED_DIR}")
    file(MAKE_DIRECTORY "${ZIGZO_SHARED_DIR}")
    execute_process(COMMAND chown root:games "${ZIGZO_SHARED_DIR}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND chmod 2770 "${ZIGZO_SHARED_DIR}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
  message(STATUS "The shared table: ${helper} setgid games, folder ${ZIGZO_SHARED_DIR}")
endfunction()
