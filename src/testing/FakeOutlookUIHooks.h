#pragma once
#include <QStringList>
#include <functional>

#include "outlookui/OutlookUIHooks.h"

// OutlookUIHooks that answer the folder picker from a script and note every window opened, in
// order ("RunRules", "ImportOutlookRules", "Statistics", "About", "CheckLatest").
struct FakeOutlookUIHooks : OutlookUIHooks
{
    using Interface = OutlookUIHooks;
    std::function<QString(const QString& sFilter)> FindFolderFn;
    QStringList opened;
    QStringList pickerFilters;  // what the folder picker was opened with

    QString FindFolder(const QString& sFilter) override
    {
        pickerFilters << sFilter;
        return FindFolderFn ? FindFolderFn(sFilter) : QString();
    }
    void ShowRunRules(classOstrel&) override { opened << QStringLiteral("RunRules"); }
    void ShowImportOutlookRules() override { opened << QStringLiteral("ImportOutlookRules"); }
    void ShowStatistics(classOstrel&) override { opened << QStringLiteral("Statistics"); }
    void ShowAbout() override { opened << QStringLiteral("About"); }
    void ShowCheckLatest() override { opened << QStringLiteral("CheckLatest"); }
};
