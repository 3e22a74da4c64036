#include "store/modStoreGlobals.h"

clsFolderCache* gFolderCache = nullptr;
