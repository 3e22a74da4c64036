/*
 * Keeps this process's table of class factories and makes objects from it or from registered
 * libraries. CreateObject goes from ProgID to CLSID through the registry, then looks for that
 * CLSID in the table, and turns to the library path when the table lacks it. The registry step
 * comes first, so a class that is in the table but not registered cannot be created this way.
 * CallByName then reaches the methods of such objects through Qt's meta-object data.
 */
#include "platform/com/ClassRegistry.h"

#include "platform/com/ServerLibrary.h"
#include "platform/err/Err.h"
#include "platform/registry/Registry.h"

#include <QMetaMethod>
#include <QUuid>
#include <map>

namespace Com {
namespace {

// Namespace of the name-based class identifiers.
const QUuid kClsidNamespace(QStringLiteral("{6b1e9d36-6f3a-4c2e-9a51-0c5f3e2a7d41}"));

// Built on first use, so a factory may be registered while other static objects are still being
// initialised. The map has no lock of its own.
std::map<QString, ClassInfo>& table()
{
    static std::map<QString, ClassInfo> classes;  // by lower-case ProgID
    return classes;
}

void raiseCannotCreate(const QString& progId, const QString& why)
{
    Err::Raise(kCannotCreateObject,
               QStringLiteral("ActiveX component can't create object (%1: %2)").arg(progId, why));
}

}  // namespace

QString OstrelProgId(const QString& className) { return QStringLiteral("Ostrel.") + className; }

QString ClsidForProgId(const QString& progId)
{
    // Lower-casing first makes the identifier independent of the ProgID's case. Changing the
    // namespace above would change the identifiers, and those already in a registry would no
    // longer match.
    return QUuid::createUuidV5(kClsidNamespace, progId.toLower()).toString(QUuid::WithBraces).toUpper();
}

void RegisterClassFactory(const QString& progId, Factory factory, const QString& description)
{
    ClassInfo info;
    info.progId = progId;
    info.clsid = ClsidForProgId(progId);
    info.description = description.isEmpty() ? progId : description;
    info.factory = std::move(factory);
    table()[progId.toLower()] = std::move(info);
}

void UnregisterClassFactory(const QString& progId) { table().erase(progId.toLower()); }

// Tries the ProgID as the map's key, then walks the table comparing CLSIDs. The pointer leads into
// the map: it stays good while other classes come and go, but not after its own class is
// unregistered.
const ClassInfo* FindClass(const QString& clsidOrProgId)
{
    const QString key = clsidOrProgId.toLower();
    auto it = table().find(key);
    if (it != table().end())
        return &it->second;
    for (const auto& [name, info] : table()) {
        if (info.clsid.compare(clsidOrProgId, Qt::CaseInsensitive) == 0)
            return &info;
    }
    return nullptr;
}

QList<ClassInfo> RegisteredClassFactories()
{
    QList<ClassInfo> list;
    for (const auto& [name, info] : table())
        list << info;
    return list;
}

// The caller owns the object. Null can also mean that the class has an empty factory or that the
// factory returned null.
QObject* CreateInstanceOf(const QString& clsidOrProgId)
{
    const ClassInfo* info = FindClass(clsidOrProgId);
    if (!info || !info->factory)
        return nullptr;
    return info->factory();
}

QString RegisteredClsid(const QString& progId)
{
    if (progId.isEmpty())
        return {};
    return Registry::ReadString(Registry::HKEY_CLASSES_ROOT, progId + QStringLiteral("\\CLSID"), {});
}

QString RegisteredServerPath(const QString& clsid)
{
    if (clsid.isEmpty())
        return {};
    return Registry::ReadString(Registry::HKEY_CLASSES_ROOT,
                                QStringLiteral("CLSID\\") + clsid + QStringLiteral("\\InprocServer32"), {});
}

std::unique_ptr<QObject> CreateObject(const QString& progId)
{
    const QString clsid = RegisteredClsid(progId);
    if (clsid.isEmpty()) {
        raiseCannotCreate(progId, QStringLiteral("the class is not registered"));
        return nullptr;
    }
    // The class's code is in this process already: no library to load.
    if (FindClass(clsid)) {
        // Once the table knows the class, a factory that returns null ends in error 429; the
        // registered library is not tried instead.
        if (QObject* object = CreateInstanceOf(clsid))
            return std::unique_ptr<QObject>(object);
        raiseCannotCreate(progId, QStringLiteral("the class did not make an object"));
        return nullptr;
    }
    const QString path = RegisteredServerPath(clsid);
    if (path.isEmpty()) {
        raiseCannotCreate(progId, QStringLiteral("no server is registered for ") + clsid);
        return nullptr;
    }
    ServerLibrary library(path);
    if (!library.load()) {
        raiseCannotCreate(progId, library.errorString());
        return nullptr;
    }
    QObject* object = library.createObject(clsid);
    if (!object) {
        raiseCannotCreate(progId, QStringLiteral("the server does not make the class"));
        return nullptr;
    }
    return std::unique_ptr<QObject>(object);
}

// Takes the first method whose name and argument count both match. If an argument then fails to
// convert, the call ends with a type mismatch and later overloads are not tried.
QVariant CallByName(QObject* object, const char* method, const QVariantList& arguments)
{
    if (!object) {
        Err::Raise(Err::ObjectVariableNotSet);
        return {};
    }
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.name() != method || m.parameterCount() != arguments.size())
            continue;
        // Signals are listed among the methods too, and are passed over here.
        if (m.methodType() != QMetaMethod::Method && m.methodType() != QMetaMethod::Slot)
            continue;
        QVariant result;
        QGenericReturnArgument ret;
        if (m.returnType() != QMetaType::Void) {
            // The result needs storage of the return type before the call, since invoke writes
            // straight into it. For a void method it stays an invalid QVariant.
            result = QVariant(QMetaType(m.returnType()));
            ret = QGenericReturnArgument(m.typeName(), result.data());
        }
        // A copy, because convert changes values in place. The generic arguments point into it, so
        // it has to live until invoke returns.
        QVariantList args = arguments;
        QGenericArgument a[4];
        // The array holds four arguments; a method matched with five ends in error 438 below.
        if (args.size() > 4)
            break;
        for (int k = 0; k < args.size(); ++k) {
            // An argument that does not convert to the parameter's type is the caller's mistake.
            if (!args[k].convert(m.parameterMetaType(k))) {
                Err::Raise(Err::TypeMismatch);
                return {};
            }
            a[k] = QGenericArgument(m.parameterMetaType(k).name(), args[k].constData());
        }
        // A direct connection runs the method before invoke returns, while the argument and result
        // pointers are still good.
        if (!m.invoke(object, Qt::DirectConnection, ret, a[0], a[1], a[2], a[3]))
            break;
        return result;
    }
    Err::Raise(kObjectDoesNotSupport, QStringLiteral("Object doesn't support this property or method"));
    return {};
}

}  // namespace Com
