#pragma once

// Wires the engine's mail-tool hooks (EngineServices::CreateAutoReply, SendAutoreply and
// CreateOutlookUI) to the auto-reply and toolbar objects. The host calls it at start-up; tests
// call it too. ReleaseOutlookUiObjects deletes gAutoReply and gOutlookUI.
void RegisterOutlookUiServices();
void ReleaseOutlookUiObjects();
