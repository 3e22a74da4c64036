// The typed conveniences over the registry (one value read or written by its key's path), the
// roots' names and the text form of REG_SZ data.
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryKept.h"

namespace Registry {

using RegFile::Key;
using RegFile::Value;

// Covers all seven predefined roots, including those that have no file. An opened handle is a
// positive 32-bit number, so it matches none of the cases and gives an empty string.
QString RootName(HKEY root)
{
    switch (root) {
    case HKEY_CLASSES_ROOT: return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_USERS: return QStringLiteral("HKEY_USERS");
    case HKEY_PERFORMANCE_DATA: return QStringLiteral("HKEY_PERFORMANCE_DATA");
    case HKEY_CURRENT_CONFIG: return QStringLiteral("HKEY_CURRENT_CONFIG");
    case HKEY_DYN_DATA: return QStringLiteral("HKEY_DYN_DATA");
    default: return {};
    }
}

// The buffer starts zeroed and the loop fills only the characters, so the last two bytes remain as
// the NUL: "abcd" gives (4 + 1) * 2 = 10 bytes, and an empty text gives just the two NUL bytes.
QByteArray EncodeText(const QString& text)
{
    QByteArray out(qsizetype(text.size() + 1) * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        out[2 * i] = static_cast<char>(u & 0xFF);
        out[2 * i + 1] = static_cast<char>(u >> 8);
    }
    return out;
}

QString DecodeText(const uint8_t* data, uint32_t size)
{
    QString out;
    if (!data)
        return out;
    out.reserve(size / 2);
    // A trailing odd byte is ignored: for the three bytes 'A', 0, 'B' only i = 0 passes the test
    // and the result is "A".
    for (uint32_t i = 0; i + 1 < size; i += 2) {
        const char16_t u = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (u == 0)
            break;
        out += QChar(u);
    }
    return out;
}

QString DecodeText(const QByteArray& data)
{
    return DecodeText(reinterpret_cast<const uint8_t*>(data.constData()), uint32_t(data.size()));
}

QString ReadString(HKEY root, const QString& subKey, const QString& name, bool* ok)
{
    Value v;
    // Both text types are accepted, and a REG_EXPAND_SZ comes back as stored, its %names% not
    // expanded.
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
    // The size check must come before the decoding below, which reads four bytes whatever the
    // stored data holds.
    const bool found = Kept::ReadValue(root, subKey, name, &v) && v.type == REG_DWORD && v.data.size() == 4;
    if (ok)
        *ok = found;
    if (!found)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(v.data.constData());
    // Low byte first: 1a 00 00 00 gives 26. The top byte is widened before its shift because as a
    // plain int a value of 0x80 or more would run into the sign bit.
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

// Opens the key rather than creating it, so a missing key gives the open's error code and nothing
// is made on the way.
LSTATUS DeleteValue(HKEY root, const QString& subKey, const QString& name)
{
    HKEY key = 0;
    if (LSTATUS rc = RegOpenKeyEx(root, subKey, KEY_SET_VALUE, &key))
        return rc;
    const LSTATUS rc = RegDeleteValue(key, name);
    // The handle is closed whether or not the deletion worked; the caller gets the deletion's
    // code, not the close's.
    RegCloseKey(key);
    return rc;
}

// False means that the key could not be opened for reading, which includes a root whose file
// cannot be read, not only a missing key.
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
    // Lists the name held by the subkey itself rather than the map's key, so callers see the
    // spelling the key was stored with.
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
