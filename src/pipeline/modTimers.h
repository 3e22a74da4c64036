#pragma once
#include <QPointer>
#include <QTimer>
#include <cstdint>

// The handlers of the program's two clocks and the references to them. Both clocks are timers of
// the hidden options window, which hands them over when it loads (gMailTimer, gArchiveTimer) and
// calls ProcessMailTimer and ArchiveTimerTick when they fire. They carry no interval until code
// arms them: the engine's start-up calls StartIncomingMailTimer as its last step, and the archive
// object arms the archive timer while an archive runs.
//
// A mail tick lets the queue work for at most 200 ms, then pulses every due watched folder, and
// re-arms the timer 500 ms after the end of its work (unless the program is shutting down), so
// slow ticks never pile up. A tick does nothing while the previous one is still at work (its work
// may let window messages run) or while the engine is disabled.

// An archive run that the archive timer drives one slice at a time.
class IArchiveRun
{
public:
    virtual ~IArchiveRun() = default;
    // Does one slice of the archive run; stops or re-arms gArchiveTimer itself.
    virtual void ArchiveTimerSub() = 0;
};

extern QPointer<QTimer> gMailTimer;
extern QPointer<QTimer> gArchiveTimer;
// The archive whose next slice the archive tick runs; set by the archive object when a run starts.
extern IArchiveRun* gCurrentArchive;
// True while the work of a mail tick runs.
extern bool gMailTimerBusy;

// The interval of the mail timer and the queue's share of a tick, in milliseconds.
inline constexpr int kMailTimerInterval = 500;
inline constexpr int kQueueSliceMilliseconds = 200;

// Arms the mail timer at 500 ms. Before the options window has handed its timer over, the failure
// is logged and the loop stays stopped.
void StartIncomingMailTimer();
// One tick of the mail timer.
void ProcessMailTimer();
// One tick of the archive timer: the next slice of gCurrentArchive. Failures are skipped.
void ArchiveTimerTick();
// Whether the mail pipeline has nothing left to do: no engine, an engine switched off (it files
// nothing until switched on), or no tick at work, nothing queued or suspended, and every watched
// folder looked at since its item count last grew.
bool PipelineIdle();
// How far the pipeline is with a backlog: the messages waiting (queued, or in a watched folder and
// not looked at yet), the messages filed so far, and those whose rules' folders could not all be
// filed into (a folder missing, a move that failed). A folder that cannot be read counts nothing.
void PipelineProgress(int32_t* waiting, int32_t* filed, int32_t* notFiled);
// Messages whose filing the mail store refused to write (a full disk) and which wait for the next
// look; why, the store's last refusal.
int32_t PipelineFilingsNotWritten(QString* why);
