# zigzo_configure_launcher(game executable defaults output): writes the launcher of `game` (zigzo or
# zigzo-window), a shell script that starts `executable` in the player's data folder and copies the
# default tables from `defaults` there when none are there yet. Used when configuring, for the build
# tree's launchers, and when installing, where the prefix is only known then.
function(zigzo_configure_launcher game executable defaults output)
  # The paths stand inside single quotes in the script.
  string(REPLACE "'" "'\\''" ZIGZO_GAME "${executable}")
  string(REPLACE "'" "'\\''" ZIGZO_DEFAULTS "${defaults}")
  string(REPLACE "'" "'\\''" ZIGZO_SHARED "${ZIGZO_SHARED_DIR}")
  set(ZIGZO_NAME "${game}")
  string(REPLACE "'" "'\\''" ZIGZO_SSH_RECORDINGS "${ZIGZO_SSH_STATE_DIR}/recordings")
  set(ZIGZO_VERSION "${ZIGZO_LAUNCHER_VERSION}")
  string(SUBSTRING "${ZIGZO_RELEASE_DATE}" 0 4 ZIGZO_YEAR)
  if(game STREQUAL "zigzo-window")
    set(ZIGZO_PLACE "in a window of its own")
    set(ZIGZO_HELP_KEYS "Window keys: Alt+Enter or F11 full screen on and off, F10 square pixels or the PC's 4:3\nshape, F9 8- or 9-dot cells, F7 and F8 a smaller or larger whole scale; they are kept in\n\${XDG_CONFIG_HOME:-~/.config}/zigzo/window.conf. F12 saves a screenshot. A gamepad steers with\nits d-pad or left stick (A Space, Start Enter, B Backspace, X C, Y L, Back Q).\nCtrl+C or closing the window ends the game at once.")
  else()
    set(ZIGZO_PLACE "in this terminal")
    set(ZIGZO_HELP_KEYS "Ctrl+C ends the game at once; Ctrl+Z gives the terminal back until it is resumed.")
  endif()
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/launcher.sh.in" "${output}" @ONLY)
endfunction()

# zigzo_configure_desktop_entry(launcher output): the window game's desktop entry, started through
# its launcher at `launcher`.
function(zigzo_configure_desktop_entry launcher output)
  # An Exec path is quoted, with its reserved characters escaped, twice: once for the desktop entry
  # rules and once as a string value.
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${launcher}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")  # a lone % starts a field code
  set(ZIGZO_EXEC "\"${quoted}\"")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/zigzo.desktop.in" "${output}" @ONLY)
endfunction()

# zigzo_full_path(var dir prefix): `dir` as a full path, under `prefix` unless it is one already.
function(zigzo_full_path var dir prefix)
  if(IS_ABSOLUTE "${dir}")
    set(${var} "${dir}" PARENT_SCOPE)
  else()
    set(${var} "${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# zigzo_configure_manual_page(prefix output): the manual page zigzo(6) from man/zigzo.6.in, naming
# the folders of an install to `prefix` and the version and its date.
function(zigzo_configure_manual_page prefix output)
  set(ZIGZO_VERSION "${ZIGZO_LAUNCHER_VERSION}")
  foreach(dir LIBEXECDIR DATADIR DOCDIR)
    zigzo_full_path(full "${ZIGZO_${dir}}" "${prefix}")
    # A path in roff: a backslash is \e, and a hyphen \- (a plain - may print as a dash).
    string(REPLACE "\\" "\\e" full "${full}")
    string(REPLACE "-" "\\-" full "${full}")
    set(ZIGZO_MAN_${dir} "${full}")
  endforeach()
  string(REPLACE "\\" "\\e" ZIGZO_MAN_FONT "${ZIGZO_FONT_FILE}")
  string(REPLACE "-" "\\-" ZIGZO_MAN_FONT "${ZIGZO_MAN_FONT}")
  if(ZIGZO_EMBEDDED_FONT)
    # The window carries its font: no file to list.
    set(ZIGZO_MAN_FONT_ENTRY ".\\\" The PC font is carried inside zigzo\\-window.")
  else()
    set(ZIGZO_MAN_FONT_ENTRY ".TP\n.I ${ZIGZO_MAN_FONT}\nThe PC font that\n.B zigzo\\-window\ndraws the screen with, from the console-data package.")
  endif()
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../man/zigzo.6.in" "${output}" @ONLY)
endfunction()
