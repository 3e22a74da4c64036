// The pipeline's part of the engine's start-up and shut-down.
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "engine/classOstrel.h"
#include "pipeline/clsFolderMonitor.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsQueue.h"
#include "pipeline/clsStatistics.h"
#include "pipeline/modPipelineGlobals.h"
#include "pipeline/modTimers.h"
#include "platform/err/Err.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "store/classRulesDatabase.h"

namespace {
const QString kMonitoredFolders = QStringLiteral("Monitored Folders");
}

void classOstrel::ReleasePipeline()
{
    // The folder monitor first: its watched folders point at the other three.
    gFolderMonitor.reset();
    gQueue.reset();
    gMessageAnalyser.reset();
    gStatistics.reset();
}

void classOstrel::StartPipeline()
{
    Err::Attempt guard;
    ReleasePipeline();
    classRulesDatabase* db = m_rulesDatabase.get();

    gStatistics = std::make_unique<clsStatistics>();
    gStatistics->Initialise(db);

    logLine(QStringLiteral("Ostrel->InitialiseEngine: Initialise message analyser"), 4);
    gMessageAnalyser = std::make_unique<clsMessageAnalyser>();
    gMessageAnalyser->Initialise(db);
    gMessageAnalyser->InitialiseSpamEngine(m_spamFilter.get());

    gQueue = std::make_unique<clsQueue>();
    gQueue->Initialise(db);
    gQueue->setStatistics(gStatistics.get());

    gFolderMonitor = std::make_unique<clsFolderMonitor>();
    gFolderMonitor->setQueue(gQueue.get());
    gFolderMonitor->setMessageAnalyser(gMessageAnalyser.get());
    gFolderMonitor->setStatistics(gStatistics.get());
    gFolderMonitor->LoadState(db, kMonitoredFolders);

    // No saved list: the Inbox every 5 seconds and Sent Items every 7.
    if (gFolderMonitor->FolderCount() == 0) {
        if (gLog)
            gLog->AddLog(QStringLiteral("Ostrel->InitialiseEngine: initialising watched folders"), 5);
        if (Outlook::NameSpacePtr ns = mapiNamespace()) {
            gFolderMonitor->AddFolder(ns->GetDefaultFolder(Outlook::olFolderInbox), 5);
            gFolderMonitor->AddFolder(ns->GetDefaultFolder(Outlook::olFolderSentMail), 7);
        }
    }

    // The list and its scan positions are stored as they change, not only at the quit.
    gFolderMonitor->KeepStateSaved(db, kMonitoredFolders);

    // Last: no tick runs before everything above is in place.
    StartIncomingMailTimer();
}

void classOstrel::StopPipeline()
{
    Err::Attempt guard;
    if (gFolderMonitor) {
        gFolderMonitor->SaveState(m_rulesDatabase.get(), kMonitoredFolders);
        // The database closes next: no later tick may write to it.
        gFolderMonitor->KeepStateSaved(nullptr, QString());
    }
}
