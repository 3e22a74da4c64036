#include "engine/modEngineGlobals.h"

classOstrel* gEngine = nullptr;
