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
    delete gFolderMonitor;
    gFolderMonitor = nullptr;
    delete gQueue;
    gQueue = nullptr;
    delete gMessageAnalyser;
    gMessageAnalyser = nullptr;
    delete gStatistics;
    gStatistics = nullptr;
}

void classOstrel::StartPipeline()
{
    Err::Attempt guard;
    ReleasePipeline();
    classRulesDatabase* db = m_rulesDatabase.get();

    gStatistics = new clsStatistics();
    gStatistics->Initialise(db);

    logLine(QStringLiteral("Ostrel->InitialiseEngine: Initialise message analyser"), 4);
    gMessageAnalyser = new clsMessageAnalyser();
    gMessageAnalyser->Initialise(db);
    gMessageAnalyser->InitialiseSpamEngine(m_spamFilter.get());

    gQueue = new clsQueue();
    gQueue->Initialise(db);
    gQueue->setStatistics(gStatistics);

    gFolderMonitor = new clsFolderMonitor();
    gFolderMonitor->setQueue(gQueue);
    gFolderMonitor->setMessageAnalyser(gMessageAnalyser);
    gFolderMonitor->setStatistics(gStatistics);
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

    // Last: no tick runs before everything above is in place.
    StartIncomingMailTimer();
}

void classOstrel::StopPipeline()
{
    Err::Attempt guard;
    if (gFolderMonitor)
        gFolderMonitor->SaveState(m_rulesDatabase.get(), kMonitoredFolders);
}
