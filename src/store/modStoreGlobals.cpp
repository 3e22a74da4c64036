/*
 * Defines the folder cache pointer; destroying it needs the full class.
 */
#include "store/modStoreGlobals.h"

#include "store/clsFolderCache.h"

std::unique_ptr<clsFolderCache> gFolderCache;
