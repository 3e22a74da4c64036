#include "platform/dynlib/RuntimeLibrary.h"

#include <QFileInfo>
#include <QLibrary>

namespace DynLib {

bool Load(const QString& name, int major, std::initializer_list<Symbol> symbols, QString& failure)
{
    // Only the file of that soname major: the unversioned name is the development link, which may
    // lead to a library of another interface.
    QLibrary library(name, major);
    if (!library.load()) {
        failure = library.errorString();
        return false;
    }
    // Qt hands back a library it loaded before under the same name, whatever its major.
    const QString file = QFileInfo(library.fileName()).fileName();
    if (!file.endsWith(QStringLiteral(".so.%1").arg(major))) {
        failure = QStringLiteral("%1 is already loaded as %2, not as a .so.%3").arg(name, library.fileName()).arg(major);
        return false;
    }
    for (const Symbol& symbol : symbols) {
        const QFunctionPointer address = library.resolve(symbol.name());
        if (!address) {
            // Qt leaves the library's error text as it was when a symbol is missing.
            failure = QStringLiteral("Cannot resolve symbol \"%1\" in %2").arg(QLatin1String(symbol.name()), library.fileName());
            return false;
        }
        symbol.bind(address);
    }
    return true;
}

}  // namespace DynLib
