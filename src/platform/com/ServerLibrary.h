#pragma once
#include <QLibrary>
#include <QObject>
#include <QString>
#include <cstdint>

// A library that serves classes (an in-process server) and the entry points it exports, with C
// linkage:
//   QObject* DllGetClassObject(const char* clsid)  a new object of the class, null when unknown
//   int32_t  DllRegisterServer()                  writes the library's registry keys
//   int32_t  DllUnregisterServer()                removes them
//   int32_t  DllCanUnloadNow()                    S_OK when no object of it is alive
// The two registration entry points answer S_OK or SELFREG_E_CLASS.
namespace Com {

inline constexpr int32_t S_OK = 0;
inline constexpr int32_t S_FALSE = 1;
inline constexpr int32_t SELFREG_E_CLASS = int32_t(0x80040201u);

using DllGetClassObjectFn = QObject* (*)(const char* clsid);
using DllRegisterServerFn = int32_t (*)();
using DllCanUnloadNowFn = int32_t (*)();

class ServerLibrary
{
public:
    explicit ServerLibrary(const QString& path);

    // Loads the library (a loaded library stays in the process, as the mail client keeps its
    // add-ins). False with errorString() when it cannot be loaded or exports no DllGetClassObject.
    bool load();
    QString errorString() const { return m_error; }
    QString path() const { return m_library.fileName(); }

    // The entry points; null when the library does not export them.
    QObject* createObject(const QString& clsid);
    int32_t registerServer();
    int32_t unregisterServer();

private:
    QLibrary m_library;
    QString m_error;
};

// Loads the library at path and runs its DllRegisterServer (or DllUnregisterServer), as a
// registration tool does. S_OK on success; otherwise the error code, with errorText (when given)
// telling why.
int32_t RegisterServerLibrary(const QString& path, bool unregister = false, QString* errorText = nullptr);

// The file of the loaded library or program that holds address (a function of it): how a server
// library finds its own path to register.
QString ModulePathOf(const void* address);

}  // namespace Com
