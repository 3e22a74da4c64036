/*
 * Writes and deletes the registry branches that tie a class's ProgID, its CLSID and the library
 * file together, plus an optional add-in key for the current user. The CLSID is not part of
 * ServerClass: both directions derive it with ClsidForProgId, so removal finds the class key only
 * while that function gives the same answer as at registration. Registering stops at the first
 * write that fails, whereas unregistering goes on through all the classes and reports failure at
 * the end.
 */
#include "platform/com/ServerRegistration.h"

#include "platform/com/ClassRegistry.h"
#include "platform/err/Err.h"
#include "platform/registry/Registry.h"

using namespace Registry;

namespace Com {
namespace {

// Turns a write's status into a bool. It raises an error only when none is pending, so one that is
// already there, from the write or from before it, stays the current error.
bool check(LSTATUS status, const QString& what)
{
    if (status == ERROR_SUCCESS)
        return true;
    if (!Err::Failed())
        Err::Raise(Err::PermissionDenied,
                   QStringLiteral("Cannot write the registry key %1 (error %2)").arg(what).arg(status));
    return false;
}

bool removeTree(HKEY root, const QString& key)
{
    // A key that is absent counts as removed, so unregistering twice, or after a registration that
    // stopped halfway, still succeeds.
    if (!KeyExists(root, key))
        return true;
    const LSTATUS status = RegDeleteTree(root, key);
    if (status != ERROR_SUCCESS) {
        Err::Raise(Err::PermissionDenied,
                   QStringLiteral("Cannot remove the registry key %1 (error %2)").arg(key).arg(status));
        return false;
    }
    // RegDeleteTree empties the key; the key itself goes with RegDeleteKey.
    const LSTATUS last = RegDeleteKey(root, key);
    // The key may already be gone by now, and that is the wanted outcome too.
    return last == ERROR_SUCCESS || last == ERROR_FILE_NOT_FOUND;
}

}  // namespace

QString AddinsKey(const QString& application)
{
    // The path names no root, so the caller picks one. For Outlook it is
    // Software\Microsoft\Office\Outlook\Addins, without a closing backslash.
    return QStringLiteral("Software\\Microsoft\\Office\\") + application + QStringLiteral("\\Addins");
}

bool RegisterServer(const QString& libraryPath, const QList<ServerClass>& classes)
{
    for (const ServerClass& c : classes) {
        const QString clsid = ClsidForProgId(c.progId);
        const QString description = c.description.isEmpty() ? c.progId : c.description;
        const QString classKey = QStringLiteral("CLSID\\") + clsid;
        // The chain stops at the first failed write. An empty value name addresses the key's
        // default value. The ProgID key leads to the CLSID and the class key leads back, so a
        // lookup can start from either.
        if (!check(WriteString(HKEY_CLASSES_ROOT, c.progId, {}, description), c.progId)
            || !check(WriteString(HKEY_CLASSES_ROOT, c.progId + QStringLiteral("\\CLSID"), {}, clsid), c.progId)
            || !check(WriteString(HKEY_CLASSES_ROOT, classKey, {}, description), classKey)
            || !check(WriteString(HKEY_CLASSES_ROOT, classKey + QStringLiteral("\\ProgID"), {}, c.progId), classKey)
            || !check(WriteString(HKEY_CLASSES_ROOT, classKey + QStringLiteral("\\InprocServer32"), {}, libraryPath),
                      classKey)
            || !check(WriteString(HKEY_CLASSES_ROOT, classKey + QStringLiteral("\\InprocServer32"),
                                  QStringLiteral("ThreadingModel"), QStringLiteral("Apartment")),
                      classKey))
            return false;
        // For a class without an add-in entry, an add-in key left by an earlier registration is
        // not touched.
        if (!c.addin)
            continue;
        const QString addinKey = AddinsKey(c.addin->application) + QLatin1Char('\\') + c.progId;
        if (!check(WriteString(HKEY_CURRENT_USER, addinKey, QStringLiteral("FriendlyName"), c.addin->friendlyName),
                   addinKey)
            || !check(WriteString(HKEY_CURRENT_USER, addinKey, QStringLiteral("Description"), c.addin->description),
                      addinKey)
            || !check(WriteDword(HKEY_CURRENT_USER, addinKey, QStringLiteral("LoadBehavior"), c.addin->loadBehavior),
                      addinKey))
            return false;
    }
    return true;
}

bool UnregisterServer(const QList<ServerClass>& classes)
{
    bool ok = true;
    for (const ServerClass& c : classes) {
        // removeTree stands left of && so that it runs even when ok is already false. With the
        // operands swapped, one failure would skip every later removal.
        ok = removeTree(HKEY_CLASSES_ROOT, c.progId) && ok;
        ok = removeTree(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\") + ClsidForProgId(c.progId)) && ok;
        if (c.addin)
            ok = removeTree(HKEY_CURRENT_USER, AddinsKey(c.addin->application) + QLatin1Char('\\') + c.progId) && ok;
    }
    return ok;
}

}  // namespace Com
