# ob_add_test(NAME target [DISPLAY] [LABELS ...] [ARGS ...]): one CTest entry for a test binary.
# DISPLAY runs it on a private Xvfb of its own (tests/support/with-xvfb.sh).
function(ob_add_test name target)
  cmake_parse_arguments(T "DISPLAY" "TIMEOUT" "LABELS;ARGS" ${ARGN})
  if(T_DISPLAY)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with-xvfb.sh $<TARGET_FILE:${target}> ${T_ARGS})
  else()
    add_test(NAME ${name} COMMAND ${target} ${T_ARGS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
                       ENVIRONMENT "OB_SHARED_TESTDATA=${OB_SHARED_TESTDATA}")
endfunction()

# ob_add_e2e_test(NAME SCRIPT [WAYLAND] [BINARY target] [ENV VAR=value ...]): a Python end-to-end test of
# the real program, run sealed off by tests/support/isolated.sh (in a Wayland session with XWayland
# when WAYLAND is given). The script gets the path of the executable `target` (obrinthal-desktop
# unless given) in OB_APP_BINARY, and any further variables of ENV.
function(ob_add_e2e_test name script)
  cmake_parse_arguments(T "WAYLAND" "BINARY" "ENV" ${ARGN})
  set(session)
  if(T_WAYLAND)
    set(session --wayland)
  endif()
  if(NOT T_BINARY)
    set(T_BINARY obrinthal-desktop)
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/support/isolated.sh ${session} ${Python3_EXECUTABLE} -m unittest -v
                   ${script})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900 LABELS e2e RUN_SERIAL TRUE
                       ENVIRONMENT "OB_APP_BINARY=$<TARGET_FILE:${T_BINARY}>;PYTHONPATH=${CMAKE_CURRENT_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1;${T_ENV}"
                       WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
