/*
 * Holds the program's engine pointer and guards access to its folder cache.
 */
#include "engine/modEngineGlobals.h"

#include "engine/classOstrel.h"

std::unique_ptr<classOstrel> gEngine;

clsFolderCache* EngineFolderCache()
{
    return gEngine ? gEngine->ostFolderCache() : nullptr;
}
