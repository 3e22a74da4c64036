// The helper library: the rules merge (clsOstHelper, ProgID "Ostrel.OstHelper") as a server the
// add-in loads by its ProgID. The add-in checks at start-up that the class can be made and answers
// Close, and registers the library with the registration tool when it cannot.
#include "osthelper/clsOstHelper.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ServerLibrary.h"
#include "platform/com/ServerRegistration.h"

namespace {

QList<Com::ServerClass> classes() { return {{OstHelper::ProgId(), QStringLiteral("Ostrel helper"), {}}}; }

void prepare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    OstHelper::RegisterClass();
}

}  // namespace

extern "C" Q_DECL_EXPORT QObject* DllGetClassObject(const char* clsid)
{
    prepare();
    return Com::CreateInstanceOf(QString::fromLatin1(clsid));
}

extern "C" Q_DECL_EXPORT int32_t DllRegisterServer()
{
    const QString path = Com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    return !path.isEmpty() && Com::RegisterServer(path, classes()) ? Com::S_OK : Com::SELFREG_E_CLASS;
}

extern "C" Q_DECL_EXPORT int32_t DllUnregisterServer()
{
    return Com::UnregisterServer(classes()) ? Com::S_OK : Com::SELFREG_E_CLASS;
}

extern "C" Q_DECL_EXPORT int32_t DllCanUnloadNow() { return Com::S_FALSE; }
