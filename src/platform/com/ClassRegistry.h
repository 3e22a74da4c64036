#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

// Creating objects by their ProgID, as a script creates "Ostrel.clsStatistics". The registry says
// which class a ProgID names (HKEY_CLASSES_ROOT\<ProgID>\CLSID) and which library serves it
// (HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32). A library that serves classes fills this
// process's class table with their factories; CreateObject uses the table when the class's code is
// already in the process and otherwise loads the registered library and asks its
// DllGetClassObject entry point.
namespace Com {

// Errors CreateObject raises.
inline constexpr int32_t kCannotCreateObject = 429;        // "ActiveX component can't create object"
inline constexpr int32_t kObjectDoesNotSupport = 438;      // CallByName: no such method

using Factory = std::function<QObject*()>;

// "Ostrel." + className.
QString OstrelProgId(const QString& className);

// The class identifier that the system gives a ProgID: a name-based UUID of the ProgID, written
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", the same on every machine and run.
QString ClsidForProgId(const QString& progId);

// One class this process can make.
struct ClassInfo
{
    QString progId;
    QString clsid;
    QString description;
    Factory factory;
};

// Adds (or replaces) a class in this process's table, under its ProgID and its ClsidForProgId.
void RegisterClassFactory(const QString& progId, Factory factory, const QString& description = {});
void UnregisterClassFactory(const QString& progId);
// The class of the table with this CLSID or ProgID (compared without regard to case), or null.
const ClassInfo* FindClass(const QString& clsidOrProgId);
QList<ClassInfo> RegisteredClassFactories();

// A new object of this process's table by CLSID or ProgID; null when there is no such class.
// A server library's DllGetClassObject answers with this.
QObject* CreateInstanceOf(const QString& clsidOrProgId);

// The CLSID and the library path registered for a ProgID; empty when not registered.
QString RegisteredClsid(const QString& progId);
QString RegisteredServerPath(const QString& clsid);

// A new object of the class registered under progId; the caller owns it. Null with error 429 set
// when the ProgID is not registered, the library cannot be loaded or does not make the class.
std::unique_ptr<QObject> CreateObject(const QString& progId);

// Calls a method of an object by its name (an invokable member or slot taking the arguments as
// QVariants, or none), as a late-bound call does. Returns the method's answer (invalid for none).
// Raises 438 when the object has no such method, 91 for a null object.
QVariant CallByName(QObject* object, const char* method, const QVariantList& arguments = {});

}  // namespace Com
