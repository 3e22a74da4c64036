#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/registry/RegFile.h"
#include "platform/registry/Registry.h"

// What the typed conveniences need of the registry's kept hives: each call takes the registry's
// lock and reads the latest version of the key's file.
namespace Registry::Kept {

// One value under root\subKey; false when the key or the value does not exist.
bool ReadValue(HKEY root, const QString& subKey, const QString& name, RegFile::Value* out);
// Sets one value, making the keys on the way, and commits the hive's file.
LSTATUS WriteValue(HKEY root, const QString& subKey, const QString& name, uint32_t type, const QByteArray& bytes);
// Sets several values in one commit of the hive's file: all of them, or none when it fails.
struct Write
{
    QString subKey;
    QString name;
    uint32_t type = 0;
    QByteArray bytes;
};
LSTATUS WriteValues(HKEY root, const QList<Write>& writes);
// The names list takes from the key root\subKey, empty when the key does not exist; *ok says
// whether it does.
QStringList NamesUnder(HKEY root, const QString& subKey, bool* ok,
                       const std::function<void(const RegFile::Key&, QStringList&)>& list);

}  // namespace Registry::Kept
