/*
 * Lists an application's add-ins by joining two parts of the registry: the add-in keys of the user
 * and the machine, and the class keys that lead from a ProgID to its library. Searching for one
 * add-in runs the whole listing again, so it sees the registry as it is now. An entry remembers
 * which root it came from, and a changed LoadBehavior is written back there.
 */
#include "platform/com/AddinDiscovery.h"

#include "platform/com/ClassRegistry.h"
#include "platform/com/ServerRegistration.h"
#include "platform/err/Err.h"
#include "platform/registry/Registry.h"

#include <QSet>

using namespace Registry;

namespace Com {

QList<AddinEntry> RegisteredAddins(const QString& application, bool* ok)
{
    QList<AddinEntry> entries;
    QSet<QString> seen;
    bool readable = true;
    const QString key = AddinsKey(application);
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        // A file that cannot be read at all leaves its error; a damaged one is read as far as it
        // goes (its error stays pending for the caller to report) and counts as read.
        const Err::Record saved = Err::Take();
        // The pending error was taken first, so an error found now belongs to this listing. If
        // there is none, the earlier one is put back, and a failure on the user's root outlasts a
        // good read of the machine's.
        const QStringList names = SubKeyNames(root, key);
        if (Err::Number() == ERROR_CANTREAD)
            readable = false;
        if (!Err::Failed())
            Err::Raise(saved);
        for (const QString& progId : names) {
            if (seen.contains(progId.toLower()))
                continue;
            // Lower case, because ProgIDs differing in case alone name the same add-in.
            seen.insert(progId.toLower());
            const QString sub = key + QLatin1Char('\\') + progId;
            AddinEntry e;
            e.progId = progId;
            e.machineWide = root == HKEY_LOCAL_MACHINE;
            e.friendlyName = ReadString(root, sub, QStringLiteral("FriendlyName"));
            e.description = ReadString(root, sub, QStringLiteral("Description"));
            e.loadBehavior = ReadDword(root, sub, QStringLiteral("LoadBehavior"), &e.loadBehaviorSet);
            e.clsid = RegisteredClsid(progId);
            e.libraryPath = RegisteredServerPath(e.clsid);
            entries << e;
        }
    }
    if (ok)
        *ok = readable;
    return entries;
}

AddinEntry FindAddin(const QString& progId, const QString& application)
{
    for (const AddinEntry& e : RegisteredAddins(application)) {
        if (e.progId.compare(progId, Qt::CaseInsensitive) == 0)
            return e;
    }
    return {};
}

bool SetAddinLoadBehavior(const AddinEntry& entry, uint32_t loadBehavior, const QString& application)
{
    const HKEY root = entry.machineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    return WriteDword(root, AddinsKey(application) + QLatin1Char('\\') + entry.progId,
                      QStringLiteral("LoadBehavior"), loadBehavior)
           == ERROR_SUCCESS;
}

}  // namespace Com
