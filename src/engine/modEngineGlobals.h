#pragma once
#include <memory>

class classOstrel;
class clsFolderCache;

// The program's one engine object. The host creates it once the mail client has started and
// releases it after its Quit; null before and after.
extern std::unique_ptr<classOstrel> gEngine;

// The folder cache of the program's engine, asked at each use since it lives only from the
// engine's start-up to its shut-down; null without an engine.
clsFolderCache* EngineFolderCache();
