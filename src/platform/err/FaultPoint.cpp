/*
 * Makes one chosen call in the process fail on demand. The selection is parsed from the
 * environment at the first FaultPoint call and stays fixed from then on; calls with another name
 * return at once and are not counted. The action is carried out only on the matching call whose
 * number was selected.
 */
#include "platform/err/FaultPoint.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <csignal>
#include <sys/resource.h>

namespace Err {

namespace {

struct Selected
{
    QByteArray name;  // empty: no fault point
    int call = 1;
    enum class Action { Kill, Full, Refuse } action = Action::Kill;
};

Selected readSelection()
{
    // The name is set last, so each early return leaves it empty and selects nothing.
    Selected s;
    QByteArray text = qgetenv("OSTREL_FAULT_POINT").trimmed();
    if (text.isEmpty())
        return s;
    // A colon that follows another colon belongs to the name. "Jet::Commit#3:full" gives the
    // action full, call 3 and the name Jet::Commit; "Item::Move" has no action to split off.
    if (const qsizetype colon = text.lastIndexOf(':'); colon > 0 && text.at(colon - 1) != ':') {
        const QByteArray action = text.mid(colon + 1);
        text.truncate(colon);
        if (action == "full")
            s.action = Selected::Action::Full;
        else if (action == "refuse")
            s.action = Selected::Action::Refuse;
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

bool FaultPoint(const char* name)
{
    static const Selected selected = readSelection();
    static std::atomic<int> calls{0};
    if (selected.name.isEmpty() || selected.name != name)
        return false;
    // fetch_add returns the count before this call, hence the + 1. The counter is shared by all
    // threads.
    if (calls.fetch_add(1) + 1 != selected.call)
        return false;
    if (selected.action == Selected::Action::Kill) {
        ::raise(SIGKILL);
        return false;
    }
    if (selected.action == Selected::Action::Refuse)
        return true;
    // A write past the limit then fails with EFBIG; the signal it would also raise is ignored.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &none);
    return false;
}

}  // namespace Err
