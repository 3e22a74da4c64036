#pragma once
#include <memory>

class clsFolderCache;

// Program-wide objects of the rules database and folder cache.

// The folder cache: made, opened and (unless the options trust it) rebuilt by the engine's
// start-up, deleted by its shut-down; null before and after. Only the engine reads it: everyone
// else asks the engine (ostFolderCache) at each use, or is handed the cache by whoever asked.
extern std::unique_ptr<clsFolderCache> gFolderCache;
