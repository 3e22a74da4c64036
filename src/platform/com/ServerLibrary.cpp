/*
 * Loads a shared library through QLibrary and calls the entry points it exports, looking each one
 * up by name at the moment of the call. load() is meant to run first, since it alone records why a
 * library cannot be used. RegisterServerLibrary goes the whole way for one library: load, one
 * entry point, then a result code with a text. ModulePathOf works in the other direction, from an
 * address in memory to the file it came from.
 */
#include "platform/com/ServerLibrary.h"

#include <QFileInfo>
#include <dlfcn.h>

namespace Com {

ServerLibrary::ServerLibrary(const QString& path) : m_library(path)
{
    // Symbols resolved at once, so that a library missing one of ours fails to load here and not
    // in the middle of the mail client's start.
    m_library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
}

bool ServerLibrary::load()
{
    // QLibrary would also try the name with a library prefix or suffix added. This check accepts
    // only a file that exists exactly as written.
    if (!QFileInfo::exists(m_library.fileName())) {
        m_error = QStringLiteral("the library %1 does not exist").arg(m_library.fileName());
        return false;
    }
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return false;
    }
    // On this failure the library stays loaded, since nothing here unloads it.
    if (!m_library.resolve("DllGetClassObject")) {
        m_error = QStringLiteral("%1 exports no DllGetClassObject").arg(m_library.fileName());
        return false;
    }
    m_error.clear();
    return true;
}

QObject* ServerLibrary::createObject(const QString& clsid)
{
    auto fn = reinterpret_cast<DllGetClassObjectFn>(m_library.resolve("DllGetClassObject"));
    if (!fn)
        return nullptr;
    // The pointer passed on is valid only while id lives, so an entry point that needs the text
    // later must copy it.
    const QByteArray id = clsid.toLatin1();
    return fn(id.constData());
}

int32_t ServerLibrary::registerServer()
{
    auto fn = reinterpret_cast<DllRegisterServerFn>(m_library.resolve("DllRegisterServer"));
    // A missing export gives the same code as an entry point that fails, so the caller cannot tell
    // the two apart.
    return fn ? fn() : SELFREG_E_CLASS;
}

int32_t ServerLibrary::unregisterServer()
{
    auto fn = reinterpret_cast<DllRegisterServerFn>(m_library.resolve("DllUnregisterServer"));
    return fn ? fn() : SELFREG_E_CLASS;
}

int32_t RegisterServerLibrary(const QString& path, bool unregister, QString* errorText)
{
    ServerLibrary library(path);
    if (!library.load()) {
        if (errorText)
            *errorText = library.errorString();
        return SELFREG_E_CLASS;
    }
    const int32_t result = unregister ? library.unregisterServer() : library.registerServer();
    // The code is negative as a signed number. The cast to unsigned makes SELFREG_E_CLASS read
    // 0x80040201 instead of a minus sign and other digits.
    if (result != S_OK && errorText)
        *errorText = QStringLiteral("%1 of %2 failed (0x%3)")
                         .arg(unregister ? QStringLiteral("DllUnregisterServer") : QStringLiteral("DllRegisterServer"),
                              path, QString::number(uint32_t(result), 16).toUpper());
    return result;
}

QString ModulePathOf(const void* address)
{
    Dl_info info{};
    // dladdr answers 0 when no loaded file holds the address, and the result is then an empty
    // path.
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

}  // namespace Com
