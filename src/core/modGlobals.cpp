/*
 * Defines the program-wide objects, each null, empty or false until set.
 */
#include "core/modGlobals.h"

clsLogFile* gLog = nullptr;
Outlook::Application* gOutlook = nullptr;
QString gDataPath;
bool gShuttingDown = false;
