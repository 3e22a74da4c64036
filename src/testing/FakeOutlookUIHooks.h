#pragma once
#include <QStringList>

#include "outlookui/OutlookUIHooks.h"

// OutlookUIHooks that note every window opened, in order ("ImportOutlookRules", "Statistics",
// "About", "CheckLatest").
struct FakeOutlookUIHooks : OutlookUIHooks
{
    using Interface = OutlookUIHooks;
    QStringList opened;

    void ShowImportOutlookRules() override { opened << QStringLiteral("ImportOutlookRules"); }
    void ShowStatistics(classOstrel&) override { opened << QStringLiteral("Statistics"); }
    void ShowAbout() override { opened << QStringLiteral("About"); }
    void ShowCheckLatest() override { opened << QStringLiteral("CheckLatest"); }
};
