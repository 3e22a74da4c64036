// The typed conveniences over the registry: one value read or written by its key's path.
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryKept.h"

namespace Registry {

using RegFile::Key;
using RegFile::Value;

QString ReadString(HKEY root, const QString& subKey, const QString& name, bool* ok)
{
    Value v;
    const bool found = Kept::ReadValue(root, subKey, name, &v) && (v.type == REG_SZ || v.type == REG_EXPAND_SZ);
    if (ok)
        *ok = found;
    return found ? DecodeText(v.data) : QString();
}

LSTATUS WriteString(HKEY root, const QString& subKey, const QString& name, const QString& value)
{
    return Kept::WriteValue(root, subKey, name, REG_SZ, EncodeText(value));
}

LSTATUS WriteStrings(HKEY root, const QList<StringValue>& values)
{
    QList<Kept::Write> writes;
    for (const StringValue& v : values)
        writes.append({v.subKey, v.name, REG_SZ, EncodeText(v.value)});
    return Kept::WriteValues(root, writes);
}

uint32_t ReadDword(HKEY root, const QString& subKey, const QString& name, bool* ok)
{
    Value v;
    const bool found = Kept::ReadValue(root, subKey, name, &v) && v.type == REG_DWORD && v.data.size() == 4;
    if (ok)
        *ok = found;
    if (!found)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(v.data.constData());
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

LSTATUS WriteDword(HKEY root, const QString& subKey, const QString& name, uint32_t value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return Kept::WriteValue(root, subKey, name, REG_DWORD, bytes);
}

QByteArray ReadBinary(HKEY root, const QString& subKey, const QString& name, bool* ok)
{
    Value v;
    const bool found = Kept::ReadValue(root, subKey, name, &v) && v.type == REG_BINARY;
    if (ok)
        *ok = found;
    return found ? v.data : QByteArray();
}

LSTATUS WriteBinary(HKEY root, const QString& subKey, const QString& name, const QByteArray& value)
{
    return Kept::WriteValue(root, subKey, name, REG_BINARY, value);
}

LSTATUS DeleteValue(HKEY root, const QString& subKey, const QString& name)
{
    HKEY key = 0;
    if (LSTATUS rc = RegOpenKeyEx(root, subKey, KEY_SET_VALUE, &key))
        return rc;
    const LSTATUS rc = RegDeleteValue(key, name);
    RegCloseKey(key);
    return rc;
}

bool KeyExists(HKEY root, const QString& subKey)
{
    HKEY key = 0;
    if (RegOpenKeyEx(root, subKey, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

QStringList SubKeyNames(HKEY root, const QString& subKey, bool* ok)
{
    return Kept::NamesUnder(root, subKey, ok, [](const Key& k, QStringList& names) {
        for (const auto& [folded, sub] : k.subKeys)
            names << sub->name;
    });
}

QStringList ValueNames(HKEY root, const QString& subKey, bool* ok)
{
    return Kept::NamesUnder(root, subKey, ok, [](const Key& k, QStringList& names) {
        for (const Value& v : k.values)
            names << v.name;
    });
}

}  // namespace Registry
