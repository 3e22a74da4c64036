/*
 * Supplies the default installation folder: that of the running program.
 */
#include "engine/EngineHooks.h"

#include <QCoreApplication>

QString EngineHooks::InstallationFolder()
{
    return QCoreApplication::applicationDirPath();
}
