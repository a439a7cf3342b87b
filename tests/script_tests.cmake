# Included by tests/e2e/ and tests/web/: the CTest cases of the Python scripts of the end-to-end
# tests. Needs Python3_EXECUTABLE.

# zigzo_add_script_tests(script LABELS labels... [ARGS args...] [ENVIRONMENT vars...] [RESOURCE_LOCK lock]
#                        [TIMEOUT seconds] [LAUNCHER command...]):
# one CTest case for each unittest case of the script, PREFIX.Class.test_name (the script's name
# without _test), running `python3 script ARGS... Class.test_name` (or `LAUNCHER... script ARGS...
# Class.test_name`) within TIMEOUT (120 s unless given). The cases are read from the script
# itself (tests/list_cases.py), again whenever a script of its folder changes, so a new test needs
# no listing; a script that cannot be read is one failing case, PREFIX.cases_not_listed, that says
# why. A case whose script exits 77 is skipped (what it needs is missing).
function(zigzo_add_script_tests script)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK;TIMEOUT" "LABELS;ARGS;ENVIRONMENT;LAUNCHER" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(NOT ARG_LAUNCHER)
    set(ARG_LAUNCHER ${Python3_EXECUTABLE})
  endif()
  get_filename_component(path ${script} ABSOLUTE)
  get_filename_component(prefix ${script} NAME_WE)
  string(REGEX REPLACE "_test$" "" prefix ${prefix})
  get_filename_component(folder ${path} DIRECTORY)
  file(GLOB helpers ${folder}/*.py ${PROJECT_SOURCE_DIR}/tests/e2e/*.py)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${helpers} ${PROJECT_SOURCE_DIR}/tests/list_cases.py)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/list_cases.py ${path}
                  OUTPUT_VARIABLE cases ERROR_VARIABLE error RESULT_VARIABLE status)
  string(REGEX MATCHALL "[^\n]+" cases "${cases}")
  if(NOT status EQUAL 0)
    message(WARNING "${script}: its tests could not be listed (${status}):\n${error}")
    add_test(NAME ${prefix}.cases_not_listed COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/list_cases.py ${path})
    set_tests_properties(${prefix}.cases_not_listed PROPERTIES LABELS "${ARG_LABELS}")
    return()
  endif()
  foreach(case IN LISTS cases)
    add_test(NAME ${prefix}.${case} COMMAND ${ARG_LAUNCHER} ${path} ${ARG_ARGS} ${case})
    set_tests_properties(${prefix}.${case} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}" SKIP_RETURN_CODE 77)
    if(ARG_ENVIRONMENT)
      set_tests_properties(${prefix}.${case} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    if(ARG_RESOURCE_LOCK)
      set_tests_properties(${prefix}.${case} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
  endforeach()
endfunction()
