/*
 * Passes each call to a temporary clsRegistryAccess made for that call alone, so no state carries
 * over between calls; DeleteKey maps to KillKey.
 */
#include "core/clsRegistry.h"

#include "core/clsRegistryAccess.h"

int32_t clsRegistry::CreateKey(const QString& sPath) { return clsRegistryAccess().CreateKey(sPath); }

int32_t clsRegistry::DeleteKey(const QString& sPath) { return clsRegistryAccess().KillKey(sPath); }

bool clsRegistry::KeyExists(const QString& sPath) { return clsRegistryAccess().KeyExists(sPath); }

int32_t clsRegistry::EnumKeys(const QString& sPath, QStringList& Key)
{
    return clsRegistryAccess().EnumKeys(sPath, Key);
}
