#pragma once
#include <functional>
#include <memory>

#include "engine/EngineHooks.h"

class classOstrel;

// Open the two rule managers modeless on the engine and return at once; onQuit runs when the
// window closes. The window deletes itself when it closes; the handle tells whether it still
// stands and closes it.
std::shared_ptr<IManagerWindow> LaunchRuleManager(classOstrel& ost, std::function<void()> onQuit);
std::shared_ptr<IManagerWindow> LaunchRuleGroupManager(classOstrel& ost, std::function<void()> onQuit);
