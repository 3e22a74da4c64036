/*
 * Drives the mail pipeline from a timer. A working tick lets the queue file for a while, then lets
 * the folder monitor look for mail, and then arms the timer again, so the two never run side by
 * side. Failures of these steps are gathered in one record, so a failing step does not keep the
 * next from running. The remaining functions drive the archive or report progress from the
 * program-wide objects, allowing for absent ones.
 */
#include "pipeline/modTimers.h"

#include <algorithm>

#include "core/ErrorTrap.h"
#include "core/Hooks.h"
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "junk/IRulesEngine.h"
#include "pipeline/PipelineHooks.h"
#include "pipeline/clsFolderMonitor.h"
#include "pipeline/clsQueue.h"
#include "pipeline/clsStatistics.h"
#include "pipeline/modPipelineGlobals.h"
#include "platform/err/Err.h"

QPointer<QTimer> gMailTimer;
QPointer<QTimer> gArchiveTimer;
// Not owned. The tick tests it for null alone, so it must be reset before the run it points to is
// destroyed.
IArchiveRun* gCurrentArchive = nullptr;
bool gMailTimerBusy = false;

namespace {

// Arms the mail timer afresh; an absent timer sets the current error.
void armMailTimer()
{
    if (!gMailTimer) {
        Err::Raise(Err::ObjectVariableNotSet);
        return;
    }
    gMailTimer->setInterval(kMailTimerInterval);
    gMailTimer->start();
}

// Keeps the first failure of a tick's steps for the one error line of the tick.
void keepFirstFailure(Err::Record& first)
{
    if (!Err::Failed())
        return;
    // Taking the error clears the way for the next step, whose own failure can then be told apart.
    // If queue and monitor both fail, the queue's failure is the one logged.
    const Err::Record failure = Err::Take();
    if (first.number == 0)
        first = failure;
}

}  // namespace

void StartIncomingMailTimer()
{
    Err::Attempt guard;
    armMailTimer();
    if (!LogPendingError(QStringLiteral("Timers->StartIncomingMailTimer")))
        LogLine(QStringLiteral("Timers->StartIncomingMailTimer: mail timer started"), 4);
}

void ProcessMailTimer()
{
    Err::Attempt guard;
    if (gMailTimerBusy)
        return;
    // While the engine is disabled the timer runs on, so the next tick tests again.
    const IRulesEngine* engine = hooks<PipelineHooks>().Engine();
    if (!engine || !engine->enabled()) {
        return;
    }
    gMailTimerBusy = true;
    const clsLogHold linesOfThisTick(gLog);

    Err::Record failure;
    if (gQueue)
        gQueue->Process(kQueueSliceMilliseconds);
    keepFirstFailure(failure);

    if (gFolderMonitor)
        gFolderMonitor->Timer();
    else
        Err::Raise(Err::ObjectVariableNotSet);
    keepFirstFailure(failure);

    // Needed for shutdown, when the timer is not armed again below.
    if (gMailTimer)
        gMailTimer->stop();
    else
        Err::Raise(Err::ObjectVariableNotSet);
    keepFirstFailure(failure);

    if (failure.number != 0) {
        Err::Raise(failure);
        LogPendingError(QStringLiteral("Timers->ProcessMailTimer"));
    }

    // The next tick comes 500 ms after the end of this one's work, however long it took.
    if (!gShuttingDown)
        armMailTimer();
    // A return added between setting this flag and here would make later ticks do nothing.
    gMailTimerBusy = false;
}

void ArchiveTimerTick()
{
    Err::Attempt guard;
    const clsLogHold linesOfThisTick(gLog);
    if (gCurrentArchive)
        gCurrentArchive->ArchiveTimerSub();
}

bool PipelineIdle()
{
    Err::Attempt guard;
    const IRulesEngine* engine = hooks<PipelineHooks>().Engine();
    if (!engine || !engine->enabled())
        return true;
    if (gMailTimerBusy)
        return false;
    if (gQueue && (gQueue->ItemCount() > 0 || !gQueue->SuspendedFolders().isEmpty()))
        return false;
    return !gFolderMonitor || gFolderMonitor->EveryFolderLookedAt();
}

// The three pointers must not be null. With 10 messages processed and 3 not filed, filed is 7;
// with 2 and 3 it is held at 0.
void PipelineProgress(int32_t* waiting, int32_t* filed, int32_t* notFiled)
{
    Err::Attempt guard;
    *waiting = gQueue ? gQueue->ItemCount() : 0;
    *notFiled = gQueue ? gQueue->NotFiledCount() : 0;
    *filed = std::max(0, (gStatistics ? gStatistics->EmailsProcessedCount() : 0) - *notFiled);
    if (gFolderMonitor)
        *waiting += gFolderMonitor->UnseenMessages();
}

// Without a queue, why keeps what the caller put there.
int32_t PipelineFilingsNotWritten(QString* why)
{
    if (!gQueue)
        return 0;
    if (why)
        *why = gQueue->NotWrittenReason();
    return gQueue->FilingsNotWritten();
}
