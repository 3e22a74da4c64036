// The helper library: a class the add-in creates by its ProgID ("Ostrel.OstHelper") for the
// functions that need it (the merge of imported rules). The add-in checks at start-up that the
// class can be made and answers Close, and registers the library with the registration tool when
// it cannot.
#include "platform/com/ClassRegistry.h"
#include "platform/com/ServerLibrary.h"
#include "platform/com/ServerRegistration.h"

#include <QObject>

namespace {

const char* const kProgId = "Ostrel.OstHelper";

class OstHelper : public QObject
{
    Q_OBJECT
public:
    // Ends the helper's work; the availability probe calls it.
    Q_INVOKABLE void Close() {}
};

QList<Com::ServerClass> classes() { return {{QString::fromLatin1(kProgId), QStringLiteral("Ostrel helper"), {}}}; }

void prepare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Com::RegisterClassFactory(QString::fromLatin1(kProgId), [] { return static_cast<QObject*>(new OstHelper); },
                              QStringLiteral("Ostrel helper"));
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

#include "OstHelper.moc"
