# The layers of src/, lowest first: the one list that both the modules' link dependencies
# (ost_module refuses a dependency that is not on a lower layer) and the "layers" test (no
# production include of a folder that is not below, nor outside the module's dependencies) are
# held to. Folders of one layer never reach each other. A lower folder that must reach a higher
# one declares a hook interface beside its code (see core/Hooks.h), which src/host/Wiring.cpp wires.
set(OST_LAYERS
  "platform/err,platform/settings,platform/sqlite,platform/dynlib"
  "platform/registry,platform/win,platform/net,platform/jet,platform/mail"
  "platform/outlook,platform/com"
  "platform/mapi"
  "core"
  "store,smartlist"                   # the rules database; the owner-drawn list control
  "rules,junk,osthelper,controls"     # rule selection and actions; the spam filter; the helper; shared controls
  "pipeline"                          # reaches the engine through PipelineHooks/IRulesEngine
  "engine"                            # reaches the windows through EngineHooks
  "outlookui"                         # the toolbar and mail tools
  "rulesui"
  "host"                              # the composition root
)

# The layer index of a folder below src ("core", "platform/jet"), or -1 when it has none.
function(ost_layer_index folder out)
  set(index 0)
  foreach(layer IN LISTS OST_LAYERS)
    string(REPLACE "," ";" members "${layer}")
    if(folder IN_LIST members)
      set(${out} ${index} PARENT_SCOPE)
      return()
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()
