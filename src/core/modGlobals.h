#pragma once
#include <QString>

class clsLogFile;
namespace Outlook { class Application; }

// Program-wide objects shared by every subsystem. The host sets them at start-up; each subsystem
// that owns one of the other program-wide objects declares it in its own globals header.
extern clsLogFile* gLog;                // the log; may be null before the host creates it
extern Outlook::Application* gOutlook;  // the mail client's Application object
extern QString gDataPath;               // the per-profile data folder; empty when none
extern bool gShuttingDown;              // set when the client begins to shut down
