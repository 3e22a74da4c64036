#pragma once
#include "junk/IRulesEngine.h"

// The engine as the junk windows and the pipeline see it, made of the parts a test hands it (not
// owned); a part left null is one the engine has not made.
struct FakeRulesEngine : IRulesEngine
{
    FakeRulesEngine(classRulesDatabase* db, clsSpamFilter* filter, clsFolderCache* folders, bool on = true)
        : on(on), db(db), filter(filter), folders(folders)
    {
    }
    bool enabled() const override { return on; }
    classRulesDatabase* RulesDatabase() const override { return db; }
    clsSpamFilter* SpamFilter() const override { return filter; }
    clsFolderCache* ostFolderCache() const override { return folders; }

    bool on;
    classRulesDatabase* db;
    clsSpamFilter* filter;
    clsFolderCache* folders;
};
