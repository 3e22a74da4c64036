/*
 * Carries SIGINT and SIGTERM out of the handler, where few calls are allowed, into the event loop.
 * The handler writes the signal's number as one byte, and a notifier on the other end has readPipe
 * emit it. The socket pair, the count and the stop flag belong to the process, not to the object.
 */
#include "StopSignals.h"
#include "platform/win/Modal.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gPipe[2] = {-1, -1};
volatile sig_atomic_t gSignals = 0;
volatile sig_atomic_t* gStopFlag = nullptr;  // the add-in's transfers read it while they block

void onSignal(int signalNumber)
{
    const sig_atomic_t before = gSignals;
    gSignals = before + 1;
    if (before > 0) {
        // Asked twice: the orderly stop is not waited for.
        std::signal(signalNumber, SIG_DFL);
        // The signal is blocked while its own handler runs, so this one stays pending and ends the
        // process when the handler returns.
        std::raise(signalNumber);
        return;
    }
    if (gStopFlag)
        *gStopFlag = 1;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent)
{
    // The pair is made once and reused by a later object. Being non-blocking, it cannot stall the
    // handler, and it lets the loop in readPipe end when empty.
    if (gPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0)
        return;
    // Set before the handlers are installed, so that the first signal already finds it.
    gStopFlag = &Win::StopSignalFlag();
    m_notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

StopSignals::~StopSignals()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

void StopSignals::readPipe()
{
    unsigned char byte = 0;
    while (::read(gPipe[0], &byte, 1) == 1) {
        if (m_received == 0) {
            m_received = byte;
            emit stopRequested(byte);
        }
    }
}
