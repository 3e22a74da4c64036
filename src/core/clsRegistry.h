#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

// The registry's key operations for outside programs: create, delete, test and list keys named by
// one text path ("HKCU\Software\X"), exactly as clsRegistryAccess does them.
class clsRegistry
{
public:
    int32_t CreateKey(const QString& sPath);
    int32_t DeleteKey(const QString& sPath);
    bool KeyExists(const QString& sPath);
    int32_t EnumKeys(const QString& sPath, QStringList& Key);
};
