# The web page, put together from the program (main/web_main.cpp), the web backend and the page's
# own files into one folder that is all a static web server needs (platform/web/assemble_page.py says
# what it holds): index.html, its script and style, zigzo.js and zigzo.wasm (which carries the PC
# font and the default score tables), the service worker, the app manifest, the icons and the licences.
# Included by the top CMakeLists.txt in the Emscripten build (the preset web, tools/web.sh), after the
# program's libraries.
set(ZIGZO_WEB_PAGE_DIR "${CMAKE_BINARY_DIR}/page" CACHE PATH "Where the web page is built")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(ZIGZO_UGLIFYJS uglifyjs)
if(NOT ZIGZO_UGLIFYJS)
  message(FATAL_ERROR "uglifyjs is missing: install Debian's uglifyjs package (tools/setup.sh web)")
endif()
# Debian's binaryen, which emscripten itself runs.
find_program(ZIGZO_WASM_OPT wasm-opt)
if(NOT ZIGZO_WASM_OPT)
  message(FATAL_ERROR "wasm-opt is missing: install Debian's binaryen package (tools/setup.sh web)")
endif()
find_program(ZIGZO_BROTLI brotli)
if(NOT ZIGZO_BROTLI)
  message(FATAL_ERROR "brotli is missing: install Debian's brotli package (tools/setup.sh web)")
endif()
if(NOT EXISTS "${ZIGZO_FONT_FILE}")
  message(FATAL_ERROR "The PC font ${ZIGZO_FONT_FILE} is missing: install Debian's console-data package")
endif()
# The font is GPL-2 data of Debian's: unpacked into the build at build time, never into the repo.
set(zigzo_web_psf "${CMAKE_CURRENT_BINARY_DIR}/default8x16.psf")
add_custom_command(OUTPUT "${zigzo_web_psf}" COMMAND sh -c "gzip -dc '${ZIGZO_FONT_FILE}' > '${zigzo_web_psf}'"
                   DEPENDS "${ZIGZO_FONT_FILE}" VERBATIM)
# The font and the shipped tables travel inside the wasm as byte arrays (main/web_packed.h): no data
# file to fetch and no file packager in the script. The source is made in the build tree.
set(zigzo_web_packed "${CMAKE_CURRENT_BINARY_DIR}/web_packed.cpp")
add_custom_command(OUTPUT "${zigzo_web_packed}"
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/embed_files.py" "${zigzo_web_packed}"
          "font=${zigzo_web_psf}" "scores=${PROJECT_SOURCE_DIR}/data/ZIGZO4.HST"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/embed_files.py" "${zigzo_web_psf}" "${PROJECT_SOURCE_DIR}/data/ZIGZO4.HST"
  VERBATIM)

# Each kind of program comes twice, from the same sources: the game (zigzo-web: zigzo.js and .wasm),
# which a first visit loads, and the game with the player of shared links (zigzo-web-replay:
# zigzo-replay.js and .wasm, ZIGZO_WEB_REPLAYS), which page.js loads only for a #replay= address.
# The replays' reader, checker and viewer are a fifth of the wasm (14 KB brotli of 65).
set(zigzo_web_targets zigzo-web zigzo-web-replay)
if(ZIGZO_WEB_ASYNCIFY)
  set(zigzo_web_name zigzo-asyncify)
  # The game's waits sleep through Asyncify; its stack holds the game's frames while it sleeps
  # (its deepest waits need under 1 KiB: 256 bytes trap, 1024 play every test).
  set(zigzo_web_waits -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 "-sINCOMING_MODULE_JS_API=[locateFile,printErr,onAbort]")
else()
  set(zigzo_web_name zigzo)
  # web_jspi.js instantiates the program itself (instantiateWasm) and starts its main.
  set(zigzo_web_waits "-sINCOMING_MODULE_JS_API=[locateFile,printErr,onAbort,instantiateWasm]")
  # Its C++ exceptions are WebAssembly's own.
  set(zigzo_web_features --enable-exception-handling)
endif()
foreach(target ${zigzo_web_targets})
  add_executable(${target} ${PROJECT_SOURCE_DIR}/main/web_main.cpp ${PROJECT_SOURCE_DIR}/main/web_score_store.cpp
                 "${zigzo_web_packed}")
  target_link_libraries(${target} PRIVATE zigzo_program zigzo_replays zigzo_web zigzo_psf zigzo_warnings)
  if(target STREQUAL "zigzo-web-replay")
    set(program_name ${zigzo_web_name}-replay)
    target_compile_definitions(${target} PRIVATE ZIGZO_WEB_REPLAYS=1)
  else()
    set(program_name ${zigzo_web_name})
    target_compile_definitions(${target} PRIVATE ZIGZO_WEB_REPLAYS=0)
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${program_name}
                        RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/program")
  target_link_options(${target} PRIVATE
    -sENVIRONMENT=web
    ${zigzo_web_waits}
    -sALLOW_MEMORY_GROWTH=1
    # Smaller: the small allocator, no eval (the page's policy allows none), the browser's TextDecoder.
    # With -Oz and link-time optimisation (the preset web) and no iostreams in the program, the page
    # loads about 64 KB brotli, 78 with the replays' player in the program, 106 on the Asyncify fallback
    # with it (80 and 103 with Emscripten's file system and the replays' first reader, 131 with
    # iostreams; bench/web_bench.sh measures it).
    -sMALLOC=emmalloc -sDYNAMIC_EXECUTION=0 -sTEXTDECODER=2
    # The runtime reads of Module only what page.js and web_jspi.js hand it (a new one must be named
    # above), and its library sets no errno (only clock_gettime of an unknown clock did): 0.5 KB brotli.
    -sSUPPORT_ERRNO=0
    # No file system of Emscripten's (its memory file system, its terminal, its system calls: 10 KB
    # brotli of the script): the program keeps its score file in the page's script (main/web_score_store.h)
    # and a replay's in memory. Printing to stdout and stderr would be the runtime's plain fd_write (the
    # program prints nothing there now); a file call left to the C library would do nothing and answer
    # 0, so the wasm must import none.
    -sFILESYSTEM=0)
  set(zigzo_web_program "${CMAKE_BINARY_DIR}/program/${program_name}")
  # No file call of the C library's in the program (platform/web/check_file_calls.py), checked on emcc's
  # script before it is minified.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/check_file_calls.py" "${zigzo_web_program}.js"
    VERBATIM)
  # Smaller again after the link: emcc optimises the wasm before Asyncify instruments it, and one more
  # -Oz over the instrumented code takes another 0.8 KB brotli off (0.4 without Asyncify). The script
  # (no closure compiler in Debian's emscripten) is minified by uglifyjs, its top-level names too: it
  # is one script, and what other scripts reach of it goes through Module, except the global the
  # page's benchmark reads (HEAPU8), kept by name (the tests reach the files through
  # Module.zigzo.files). A global that page.js or a test names must be added to that list. The
  # fallback's 10.3 KB brotli down to 7.1 (22.5 down to 17.3 with Emscripten's file system). Each step
  # writes beside the file and renames, so a failed step leaves no half file.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${ZIGZO_WASM_OPT}" -Oz ${zigzo_web_features} --zero-filled-memory --low-memory-unused "${zigzo_web_program}.wasm"
            -o "${zigzo_web_program}.wasm.opt"
    COMMAND "${CMAKE_COMMAND}" -E rename "${zigzo_web_program}.wasm.opt" "${zigzo_web_program}.wasm"
    COMMAND "${ZIGZO_UGLIFYJS}" "${zigzo_web_program}.js" --compress --toplevel --mangle "reserved=[Module,HEAPU8]" -o "${zigzo_web_program}.js.min"
    COMMAND "${CMAKE_COMMAND}" -E rename "${zigzo_web_program}.js.min" "${zigzo_web_program}.js"
    VERBATIM)
endforeach()
# The fallback's build makes only its program; this one puts the page together.
if(ZIGZO_WEB_ASYNCIFY)
  return()
endif()
# The icons are drawn by the native zigzo-snapshot, which this build cannot run: tools/web.sh builds
# it first (build/web/native) and hands its icons here.
set(ZIGZO_WEB_ICONS "${CMAKE_BINARY_DIR}/../native/icons" CACHE PATH "The icons zigzo-snapshot drew")
foreach(size 192 512)
  if(NOT EXISTS "${ZIGZO_WEB_ICONS}/zigzo-${size}.png")
    message(FATAL_ERROR "${ZIGZO_WEB_ICONS}/zigzo-${size}.png is missing: tools/web.sh draws the icons first")
  endif()
endforeach()
# The fallback program, which tools/web.sh builds first (build/web/cmake-asyncify).
set(ZIGZO_WEB_FALLBACK "${CMAKE_BINARY_DIR}/../cmake-asyncify/program" CACHE PATH
    "The folder of zigzo-asyncify.js and .wasm (the preset web-asyncify)")
foreach(file zigzo-asyncify.js zigzo-asyncify.wasm zigzo-asyncify-replay.js zigzo-asyncify-replay.wasm)
  if(NOT EXISTS "${ZIGZO_WEB_FALLBACK}/${file}")
    message(FATAL_ERROR "${ZIGZO_WEB_FALLBACK}/${file} is missing: tools/web.sh builds the fallback first")
  endif()
endforeach()

# The page's folder, made anew from the programs and the files beside this one whenever one changes.
set(zigzo_web_gpl /usr/share/common-licenses/GPL-2)
if(NOT EXISTS "${zigzo_web_gpl}")
  message(FATAL_ERROR "${zigzo_web_gpl} is missing (Debian's base-files): the page ships the font's licence")
endif()
set(zigzo_web_sources index.html page.js page.css sw.js manifest.webmanifest FONT-NOTICE.txt assemble_page.py)
list(TRANSFORM zigzo_web_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
set(zigzo_web_stamp "${CMAKE_BINARY_DIR}/page.stamp")
add_custom_command(OUTPUT "${zigzo_web_stamp}"
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/assemble_page.py"
          --program "${CMAKE_BINARY_DIR}/program" --fallback "${ZIGZO_WEB_FALLBACK}" --sources "${CMAKE_CURRENT_LIST_DIR}"
          --icons "${ZIGZO_WEB_ICONS}" --font "${zigzo_web_psf}" --licence "${PROJECT_SOURCE_DIR}/LICENSE"
          --gpl "${zigzo_web_gpl}" --version "${PROJECT_VERSION}" --out "${ZIGZO_WEB_PAGE_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${zigzo_web_stamp}"
  DEPENDS zigzo-web zigzo-web-replay "${ZIGZO_WEB_FALLBACK}/zigzo-asyncify.js" "${ZIGZO_WEB_FALLBACK}/zigzo-asyncify.wasm"
          "${ZIGZO_WEB_FALLBACK}/zigzo-asyncify-replay.js" "${ZIGZO_WEB_FALLBACK}/zigzo-asyncify-replay.wasm"
          ${zigzo_web_sources} "${zigzo_web_psf}" "${PROJECT_SOURCE_DIR}/LICENSE"
          "${ZIGZO_WEB_ICONS}/zigzo-192.png" "${ZIGZO_WEB_ICONS}/zigzo-512.png"
  COMMENT "Putting the web page together in ${ZIGZO_WEB_PAGE_DIR}" VERBATIM)
add_custom_target(zigzo_page ALL DEPENDS "${zigzo_web_stamp}")
