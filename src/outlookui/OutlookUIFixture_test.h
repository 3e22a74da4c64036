#pragma once
#include <QStringList>

#include "engine/classOstrel.h"
#include "outlookui/classArchiveMail.h"
#include "outlookui/clsOutlookUI.h"
#include "outlookui/modOutlookUIGlobals.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ui/CommandBars.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MAPIFolder.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"
#include "testing/EngineFixture.h"
#include "testing/FakeOutlookUIHooks.h"

// The toolbar as the program makes it: an engine on a test profile with one explorer on the
// Inbox, the archive object, the toolbar object made by the engine's start-up and handed the
// explorer, and the toolbar's windows answered by a fake (ui). Pass start = false to set options or registry values
// before Start().
class OutlookUIFixture
{
public:
    explicit OutlookUIFixture(bool start = true) : env(false)
    {
        env.hooks->CreateOutlookUIFn = [] {
            gOutlookUI = std::make_unique<clsOutlookUI>();
            gOutlookUI->CreateUI();
        };
        env.cleanups.push_back([] {
            gOutlookUI.reset();
            gArchive.reset();
        });
        gArchive = std::make_unique<classArchiveMail>();
        explorer = env.profile.app()->AddExplorer(env.profile.inbox());
        if (start)
            Start();
    }

    void Start()
    {
        env.Start();
        ui_().Explorer(explorer);
        ui_().setYield([] {});
    }

    // Makes the folders (paths below the default store's top folder) and rebuilds the cache.
    void folders(const QStringList& paths)
    {
        for (const QString& path : paths)
            env.profile.folder(path);
        env.engine().ostFolderCache()->BuildFolderCache(env.profile.ns());
    }

    clsOutlookUI& ui_() { return *gOutlookUI; }
    Outlook::CommandBarsPtr bars() const { return explorer->CommandBars(); }
    Outlook::CommandBarPtr toolbar() const { return bars()->Item(QStringLiteral("Ostrel")); }
    Outlook::CommandBarControlPtr control(const QString& tag) const { return bars()->FindControl(0, 0, tag); }
    Outlook::CommandBarButtonPtr button(const QString& tag) const
    {
        return std::dynamic_pointer_cast<Outlook::CommandBarButton>(control(tag));
    }
    void click(const QString& tag) const { button(tag)->Execute(); }
    void select(const QList<Outlook::ItemPtr>& items) const { explorer->SetSelection(items); }
    void option(const QString& section, const QString& name, bool value)
    {
        env.engine().RulesDatabase()->SaveOptionBoolean(section, name, value);
    }
    QStringList logged(const QString& part) const { return env.log.lines().filter(part); }

    EngineFixture env;
    Outlook::ExplorerPtr explorer;
    WiredFake<FakeOutlookUIHooks> ui;
};
