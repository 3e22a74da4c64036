#pragma once
#include <memory>

class classArchiveMail;
class classAutoReply;
class clsOutlookUI;

// The program-wide auto-reply and toolbar objects, made by the engine's start-up (through its
// hooks, which the host wires) and released by the host when the add-in unloads.
extern std::unique_ptr<classAutoReply> gAutoReply;
extern std::unique_ptr<clsOutlookUI> gOutlookUI;
// The archive object, made by the host when the client's start-up is complete and released when
// the add-in object ends.
extern std::unique_ptr<classArchiveMail> gArchive;
