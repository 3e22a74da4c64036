#pragma once
#include <memory>

class clsFolderCache;

// Program-wide objects of the rules database and folder cache.

// The folder cache: made, opened and (unless the options trust it) rebuilt by the engine's
// start-up, deleted by its shut-down; null before and after. Callers read it directly or through
// the engine.
extern std::unique_ptr<clsFolderCache> gFolderCache;
