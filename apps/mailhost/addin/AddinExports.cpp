// The entry points of the add-in library, which the mail client and the registration tool look up
// by name.
#include "host/HostServer.h"
#include "host/Wiring.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ServerLibrary.h"
#include "platform/err/Err.h"

#include <QObject>

namespace {

void prepare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterHostClasses();
    WireAllHooks();
}

QString ownPath();

}  // namespace

extern "C" Q_DECL_EXPORT QObject* DllGetClassObject(const char* clsid)
{
    prepare();
    return Com::CreateInstanceOf(QString::fromLatin1(clsid));
}

extern "C" Q_DECL_EXPORT int32_t DllRegisterServer()
{
    const QString path = ownPath();
    if (path.isEmpty())
        return Com::SELFREG_E_CLASS;
    return Com::RegisterServer(path, HostServerClasses()) ? Com::S_OK : Com::SELFREG_E_CLASS;
}

extern "C" Q_DECL_EXPORT int32_t DllUnregisterServer()
{
    return Com::UnregisterServer(HostServerClasses()) ? Com::S_OK : Com::SELFREG_E_CLASS;
}

extern "C" Q_DECL_EXPORT int32_t DllCanUnloadNow()
{
    // The library keeps program-wide objects for the client's whole life.
    return Com::S_FALSE;
}

namespace {
QString ownPath() { return Com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)); }
}  // namespace
