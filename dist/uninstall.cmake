# cmake -DMANIFEST=FILE -P uninstall.cmake (the target `uninstall`): removes what the last
# `cmake --install` of this build put in place, as its install_manifest.txt lists it, and then the
# folders named zigzo (and those inside them) that this leaves empty. Nothing else: the player's
# tables and recordings (with the prefix ~/.local, ~/.local/share/zigzo/ZIGZO4.HST and replays/)
# were never installed, so they stay, and so does their folder.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "No ${MANIFEST}: nothing has been installed from this build")
endif()
file(STRINGS "${MANIFEST}" installed)
set(folders "")
foreach(path IN LISTS installed)
  if(IS_SYMLINK "${path}" OR (EXISTS "${path}" AND NOT IS_DIRECTORY "${path}"))
    file(REMOVE "${path}")
    message(STATUS "Removed: ${path}")
  endif()
  cmake_path(GET path PARENT_PATH folder)
  list(APPEND folders "${folder}")
endforeach()
list(REMOVE_DUPLICATES folders)
# Deepest first, so that a folder emptied by its sub-folders' removal goes too. Only the game's own
# folders: one named zigzo, and defaults/, docs/ and screens/ inside one (never bin/ or share/,
# even under a home folder that happens to be named zigzo).
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  while(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}"
        AND folder MATCHES "/zigzo(/defaults|/docs|/docs/screens)?$")
    file(GLOB left LIST_DIRECTORIES true "${folder}/*")
    if(left)
      break()
    endif()
    file(REMOVE_RECURSE "${folder}")
    message(STATUS "Removed the empty folder: ${folder}")
    cmake_path(GET folder PARENT_PATH folder)
  endwhile()
endforeach()
