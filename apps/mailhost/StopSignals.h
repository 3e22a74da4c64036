#pragma once
#include <QObject>

class QSocketNotifier;

// Ctrl-C (SIGINT) and SIGTERM as a request to quit: the signal handler only writes to a pipe, and
// the event loop turns that into stopRequested, so the client can quit in order (the add-ins shut
// down, the summary printed) as when its window is closed. A second signal while that goes on ends
// the process at once, as the signal would have without us.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    // The signal received first (SIGINT, SIGTERM), 0 while none came.
    int received() const { return m_received; }
    // The exit status a run ended by that signal reports: 128 + the signal's number, as a shell does.
    int exitStatus() const { return m_received ? 128 + m_received : 0; }

signals:
    void stopRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
    int m_received = 0;
};
