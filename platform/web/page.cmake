# The web page, put together from the program (main/web_main.cpp), the web backend and the page's
# own files: zigzo.js, zigzo.wasm and zigzo.data (the PC font and the default score tables) beside
# index.html, a folder any static web server can serve. Included by the top CMakeLists.txt in the
# Emscripten build (the preset web, tools/web.sh), after the program's libraries.
set(ZIGZO_WEB_PAGE_DIR "${CMAKE_BINARY_DIR}/page" CACHE PATH "Where the web page is built")
if(NOT EXISTS "${ZIGZO_FONT_FILE}")
  message(FATAL_ERROR "The PC font ${ZIGZO_FONT_FILE} is missing: install Debian's console-data package")
endif()
# The font is GPL-2 data of Debian's: unpacked into the build at build time, never into the repo.
set(zigzo_web_psf "${CMAKE_CURRENT_BINARY_DIR}/default8x16.psf")
add_custom_command(OUTPUT "${zigzo_web_psf}" COMMAND sh -c "gzip -dc '${ZIGZO_FONT_FILE}' > '${zigzo_web_psf}'"
                   DEPENDS "${ZIGZO_FONT_FILE}" VERBATIM)
add_custom_target(zigzo_web_font DEPENDS "${zigzo_web_psf}")

add_executable(zigzo-web ${PROJECT_SOURCE_DIR}/main/web_main.cpp ${PROJECT_SOURCE_DIR}/main/web_file_system.cpp)
zigzo_headers(zigzo-web ${PROJECT_SOURCE_DIR}/main/web_file_system.h)
add_dependencies(zigzo-web zigzo_web_font)
target_link_libraries(zigzo-web PRIVATE zigzo_program zigzo_web zigzo_psf zigzo_warnings)
set_target_properties(zigzo-web PROPERTIES OUTPUT_NAME zigzo RUNTIME_OUTPUT_DIRECTORY "${ZIGZO_WEB_PAGE_DIR}"
                      LINK_DEPENDS "${zigzo_web_psf};${PROJECT_SOURCE_DIR}/data/ZIGZO4.HST")
target_link_options(zigzo-web PRIVATE
  -sENVIRONMENT=web
  # The game's waits sleep through Asyncify; its stack holds the game's frames while it sleeps
  # (its deepest waits need under 1 KiB: 256 bytes trap, 1024 play every test).
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  "SHELL:--preload-file ${zigzo_web_psf}@/data/default8x16.psf"
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/data/ZIGZO4.HST@/data/ZIGZO4.HST")
# The page names the version (@PROJECT_VERSION@).
configure_file("${CMAKE_CURRENT_LIST_DIR}/index.html" "${ZIGZO_WEB_PAGE_DIR}/index.html" @ONLY)
foreach(file page.js page.css)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/${file}" "${ZIGZO_WEB_PAGE_DIR}/${file}" COPYONLY)
endforeach()
# The page hands the font on, so the font's licence, a notice and the font itself go with it.
configure_file("${CMAKE_CURRENT_LIST_DIR}/FONT-NOTICE.txt" "${ZIGZO_WEB_PAGE_DIR}/FONT-NOTICE.txt"
               COPYONLY)
if(EXISTS /usr/share/common-licenses/GPL-2)
  configure_file(/usr/share/common-licenses/GPL-2 "${ZIGZO_WEB_PAGE_DIR}/GPL-2.txt" COPYONLY)
else()
  message(WARNING "/usr/share/common-licenses/GPL-2 is missing: put the GPL-2 text beside the page as GPL-2.txt")
endif()
add_custom_command(TARGET zigzo-web POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different "${zigzo_web_psf}" "${ZIGZO_WEB_PAGE_DIR}/default8x16.psf")
