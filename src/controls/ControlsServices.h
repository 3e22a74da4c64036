#pragma once

// Wires the picker hooks (EngineServices::GetPath and GetInput, and the folder cache's GetInput)
// to the directory picker frmChoosePath and the text input dialog dlgGetInput. The host calls it at start-up; tests that
// show the pickers call it too.
void RegisterControlsServices();
