#pragma once

// The composition root (Wiring.cpp): wires every hook interface of the lower folders to the
// windows and objects above them, once each. The add-in library's entry calls WireAllHooks when it
// is loaded; UnwireAllHooks puts every interface back to its do-least state.
void WireAllHooks();
void UnwireAllHooks();
