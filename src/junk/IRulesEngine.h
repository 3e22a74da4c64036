#pragma once
#include <cstdint>

class classRulesDatabase;
class clsFolderCache;
class clsSpamFilter;

// The engine as the junk windows and the mail pipeline below it see it: whether it is enabled, and
// the rules database, spam filter and folder cache it holds. The engine implements it; the
// pipeline finds the program's through PipelineHooks::Engine, a junk window is handed it.
class IRulesEngine
{
public:
    virtual ~IRulesEngine() = default;
    virtual bool enabled() const = 0;
    // Minutes new mail waits before background processing acts on it; 0 acts at once.
    virtual int16_t ProcessDelay() const { return 0; }
    // The rules could not be read or converted at the start: new mail is left unlooked at, so
    // that a later start that has the rules files it.
    virtual bool RulesMissing() const { return false; }
    // Null before the engine has made them.
    virtual classRulesDatabase* RulesDatabase() const = 0;
    virtual clsSpamFilter* SpamFilter() const = 0;
    // The folder cache, from start-up to shut-down; null outside, and for an engine without one.
    virtual clsFolderCache* ostFolderCache() const { return nullptr; }
};
