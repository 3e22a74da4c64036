# Fails when a folder's production code includes a header of a folder on a higher layer. Run as
# the CTest test "layers": cmake -DSOURCE_DIR=<repo>/src -P CheckLayers.cmake
#
# The layers, lowest first. A file in a folder may include its own folder and any folder of a
# lower layer, never one of its own layer or above. A lower folder that must reach a higher one
# declares a hook interface beside its code (see core/Hooks.h), which src/host/Wiring.cpp wires.
set(layers
  "platform/err"
  "platform/registry,platform/win,platform/net,platform/jet"
  "platform/outlook,platform/com"
  "platform/mapi"
  "core"
  "store"
  "actions,junk,osthelper"   # the rule actions; the spam filter and its windows; the helper
  "pipeline"                 # reaches the engine through PipelineHooks/IRulesEngine
  "engine"                   # reaches the windows through EngineHooks
  "controls,smartlist"
  "outlookui"                # the toolbar and mail tools, built on the shared controls
  "rulesui"
  "host"                     # the composition root
)

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(index 0)
foreach(layer IN LISTS layers)
  string(REPLACE "," ";" members "${layer}")
  foreach(member IN LISTS members)
    set(level_${member} ${index})
  endforeach()
  math(EXPR index "${index} + 1")
endforeach()

# The folder key of a path below src: the first part, or the first two under platform.
function(folder_key path out)
  string(REGEX MATCH "^[a-z_]+(/[a-z_]+)?" key "${path}")
  if(NOT key MATCHES "^platform/")
    string(REGEX REPLACE "/.*" "" key "${key}")
  endif()
  set(${out} "${key}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
set(faults "")
foreach(source IN LISTS sources)
  if(source MATCHES "_test\\.(cpp|h)$" OR source MATCHES "^testing/")
    continue()
  endif()
  folder_key("${source}" own)
  if(NOT DEFINED level_${own})
    string(APPEND faults "\n  ${source}: folder ${own} has no layer")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
    folder_key("${target}" other)
    if(other STREQUAL own)
      continue()
    endif()
    if(NOT DEFINED level_${other} OR NOT level_${other} LESS level_${own})
      string(APPEND faults "\n  ${source} includes ${target}")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that point up or sideways:${faults}")
endif()
