/*
 * Fills the hooks for asking the user for a folder path or a text with functions that open the
 * dialogs. Each call makes its own dialog, so no state passes from one to the next.
 */
#include "controls/ControlsServices.h"

#include "controls/dlgGetInput.h"
#include "controls/frmChoosePath.h"
#include "engine/EngineServices.h"
#include "store/clsFolderCache.h"

void RegisterControlsServices()
{
    EngineServices::GetPath = [](const QString& startPath) {
        frmChoosePath picker;
        return picker.GetPath(startPath);
    };
    auto getInput = [](const QString& InputDescription, const QString& CurrentValue, const QString& WindowTitle) {
        dlgGetInput dialog;
        return dialog.GetInput(InputDescription, CurrentValue, WindowTitle);
    };
    EngineServices::GetInput = getInput;
    FolderCacheHooks::GetInput = getInput;
}
