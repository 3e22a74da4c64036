# Feeds CheckLayers.cmake a small tree for each way production code or a test can reach too far and
# expects it to fail with the fault named; a tree that reaches only as far as allowed must pass.
#   cmake -DWORK_DIR=<scratch folder> -P CheckLayersCases.cmake
cmake_minimum_required(VERSION 3.25)

# One case: its name, the file it adds to the tree (path|content, "{SEMI}" for a semicolon, which
# would split the list), and the text the check must print, or nothing for a tree that must pass.
set(cases
  "angle|core/Bad.cpp|#include <engine/classOstrel.h>|core/Bad.cpp includes engine/classOstrel.h"
  "macro|core/Bad.cpp|#define OST_UP \"engine/classOstrel.h\"\n#include OST_UP|core/Bad.cpp includes through a macro"
  "extern|core/Bad.cpp|class classOstrel{SEMI}\nextern classOstrel* gEngine{SEMI}|core/Bad.cpp declares the global gEngine of engine"
  "testheader|core/Bad.cpp|#include \"core/Support_test.h\"|core/Bad.cpp includes the test header core/Support_test.h"
  "undeclared|smartlist/Bad.cpp|#include \"core/Log.h\"|smartlist/Bad.cpp includes core/Log.h (its module does not depend on core)"
  "quoted|core/Bad.cpp|#include \"engine/classOstrel.h\"|core/Bad.cpp includes engine/classOstrel.h (not on a lower layer)"
  "testreach|smartlist/List_test.cpp|#include \"core/Log.h\"|smartlist/List_test.cpp includes core/Log.h (its tests do not depend on core)"
  "testfixture|smartlist/List_test.cpp|#include \"core/Support_test.h\"|smartlist/List_test.cpp includes the test header core/Support_test.h of another folder"
  "cleantest|core/Good_test.cpp|#include \"engine/classOstrel.h\"\n#include \"testing/Fixture.h\"\n#include \"core/Support_test.h\"|"
  "clean|core/Good.cpp|#include <QString>\n#include <vector>\n#include \"platform/err/Err.h\"\n#include \"core/Log.h\"\nextern int gLogLevel{SEMI}|"
)

# The tree every case starts from: an engine above core, core above platform/err, a smartlist
# that depends on platform/err only, and shared test helpers; core's tests also use the engine.
set(base_files
  "engine/classOstrel.h|#include \"core/Log.h\"\nclass classOstrel {}{SEMI}"
  "engine/modEngineGlobals.h|class classOstrel{SEMI}\nextern classOstrel* gEngine{SEMI}"
  "core/Log.h|#include \"platform/err/Err.h\"\nextern int gLogLevel{SEMI}"
  "core/Support_test.h|#include \"engine/classOstrel.h\""
  "platform/err/Err.h|int Err(){SEMI}"
  "smartlist/List.h|#include \"platform/err/Err.h\""
  "testing/Fixture.h|#include \"engine/classOstrel.h\""
)
set(reach [=[
set("reach_platform/err" "platform/err")
set("reach_core" "core;platform/err")
set("reach_smartlist" "smartlist;platform/err")
set("reach_engine" "engine;core;platform/err")
set("test_reach_core" "core;platform/err;testing;engine")
set("test_reach_smartlist" "smartlist;platform/err;testing")
]=])

function(write_entry root entry)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 path)
  list(GET parts 1 content)
  string(REPLACE "{SEMI}" ";" content "${content}")
  file(WRITE "${root}/${path}" "${content}\n")
endfunction()

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 path)
  list(GET parts 2 content)
  list(LENGTH parts count)
  set(expected "")
  if(count GREATER 3)
    list(GET parts 3 expected)
  endif()

  set(root "${WORK_DIR}/${name}/src")
  file(REMOVE_RECURSE "${WORK_DIR}/${name}")
  foreach(entry IN LISTS base_files)
    write_entry("${root}" "${entry}")
  endforeach()
  write_entry("${root}" "${path}|${content}")
  file(WRITE "${WORK_DIR}/${name}/reach.cmake" "${reach}")

  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -DREACH_FILE=${WORK_DIR}/${name}/reach.cmake
            -P ${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      string(APPEND failures "\n  ${name}: a tree that reaches only down failed:\n${out}")
    endif()
  else()
    string(FIND "${out}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
      string(APPEND failures "\n  ${name}: expected a failure saying \"${expected}\", got (${result}):\n${out}")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "The layers check missed:${failures}")
endif()
