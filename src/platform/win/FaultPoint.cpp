#include "platform/win/FaultPoint.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <csignal>
#include <sys/resource.h>

namespace Win {

namespace {

struct Selected
{
    QByteArray name;  // empty: no fault point
    int call = 1;
    bool kill = true;
};

Selected readSelection()
{
    Selected s;
    QByteArray text = qgetenv("OSTREL_FAULT_POINT").trimmed();
    if (text.isEmpty())
        return s;
    if (const qsizetype colon = text.lastIndexOf(':'); colon > 0 && text.at(colon - 1) != ':') {
        const QByteArray action = text.mid(colon + 1);
        text.truncate(colon);
        if (action == "full")
            s.kill = false;
        else if (action != "kill")
            return s;  // an action not known selects nothing
    }
    if (const qsizetype hash = text.lastIndexOf('#'); hash > 0) {
        bool ok = false;
        s.call = text.mid(hash + 1).toInt(&ok);
        if (!ok || s.call < 1)
            return s;
        text.truncate(hash);
    }
    s.name = text;
    return s;
}

}  // namespace

void FaultPoint(const char* name)
{
    static const Selected selected = readSelection();
    static std::atomic<int> calls{0};
    if (selected.name.isEmpty() || selected.name != name)
        return;
    if (calls.fetch_add(1) + 1 != selected.call)
        return;
    if (selected.kill) {
        ::raise(SIGKILL);
        return;
    }
    // A write past the limit then fails with EFBIG; the signal it would also raise is ignored.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &none);
}

}  // namespace Win
