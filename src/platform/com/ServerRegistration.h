#pragma once
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// Writing and removing a server library's registry keys: for every class its ProgID and class
// keys under HKEY_CLASSES_ROOT, and for an add-in class the mail client's add-in key under
// HKEY_CURRENT_USER\Software\Microsoft\Office\<application>\Addins\<ProgID>.
namespace Com {

// The mail client's add-in entry of a class.
struct AddinRegistration
{
    QString application = QStringLiteral("Outlook");
    QString friendlyName;
    QString description;
    uint32_t loadBehavior = 3;  // 1 connected, 2 load at start-up
};

struct ServerClass
{
    QString progId;
    QString description;  // the class keys' default value; the ProgID when empty
    std::optional<AddinRegistration> addin;
};

// The key under HKEY_CURRENT_USER (or HKEY_LOCAL_MACHINE) that lists an application's add-ins.
QString AddinsKey(const QString& application);

// Writes the keys of every class, the library path as its InprocServer32. True when every write
// succeeded; otherwise false with the current error set (the keys written so far stay).
bool RegisterServer(const QString& libraryPath, const QList<ServerClass>& classes);
// Removes the keys of every class (keys that are missing are no failure).
bool UnregisterServer(const QList<ServerClass>& classes);

}  // namespace Com
