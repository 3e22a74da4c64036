/*
 * Reads, writes, lists, exports and imports registry keys and values named by one text path.
 * ParseRootKey splits a path into a root handle and the path below it, OpenedKey holds that key
 * open for one scope, and the writing methods meet in writeValue, which makes a missing key when
 * m_createKeyIfDoesntExist allows it. Export builds its whole text in memory through the recursive
 * ExportKeyContents before it saves. Import walks the lines of such a file and applies them
 * through the same create, write and delete methods.
 */
#include "core/clsRegistryAccess.h"

#include "core/modSaveFile.h"
#include "platform/err/Err.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>

using namespace Registry;

namespace {

// At two bytes a character this makes 510 bytes: 254 characters and the NUL fill it exactly, 255
// would need 512.
constexpr uint32_t kTextBufferChars = 255;  // ReadString's buffer, terminating NUL included

struct RootNames
{
    const char* shortName;
    const char* longName;
    HKEY handle;
};

// A short name must have four characters, because ParseRootKey compares just the first four of a
// path that has a backslash.
const RootNames kRoots[] = {
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKUS", "HKEY_USERS", HKEY_USERS},
    {"HKPD", "HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
    {"HKCC", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"HKDD", "HKEY_DYN_DATA", HKEY_DYN_DATA},
};

// An open key, closed when the object goes.
class OpenedKey
{
public:
    // Leaves the object false when the root is unknown or the open fails. With plainOpen the key
    // is opened without naming rights, and the rights argument is ignored.
    OpenedKey(const QString& sPath, uint32_t rights, bool plainOpen = false)
    {
        QString sub;
        const HKEY root = clsRegistryAccess::ParseRootKey(sPath, &sub);
        if (!root)
            return;
        m_rc = plainOpen ? RegOpenKey(root, sub, &m_key) : RegOpenKeyEx(root, sub, rights, &m_key);
        // The destructor and operator bool both go by m_key, so a failed open must leave it 0.
        if (m_rc != ERROR_SUCCESS)
            m_key = 0;
    }
    ~OpenedKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    // A copy would hold the same handle and close it a second time.
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

    explicit operator bool() const { return m_key != 0; }
    HKEY key() const { return m_key; }
    // Callers return this number after the destructor has closed the key, so it marks success and
    // is no longer a handle to use.
    int32_t handleResult() const { return int32_t(m_key); }

private:
    HKEY m_key = 0;
    LSTATUS m_rc = ERROR_INVALID_HANDLE;
};

struct RawValue
{
    QString name;
    uint32_t type = 0;
    QByteArray data;
};

// Every value of an open key, whole: names and data of any length.
QList<RawValue> allValues(HKEY key)
{
    QList<RawValue> out;
    uint32_t maxName = 0, maxData = 0;
    // The longest name and the largest data set the buffer sizes, so one pair of buffers serves
    // the whole loop.
    if (RegQueryInfoKey(key, nullptr, nullptr, nullptr, &maxName, &maxData) != ERROR_SUCCESS)
        return out;
    std::vector<char16_t> name(maxName + 1);
    QByteArray data(qsizetype(maxData), '\0');
    for (uint32_t i = 0;; ++i) {
        // RegEnumValue takes the capacities in cch and cb and overwrites them with the lengths
        // used, so both are set afresh each time round.
        uint32_t cch = uint32_t(name.size());
        uint32_t cb = uint32_t(data.size());
        RawValue v;
        const LSTATUS rc = RegEnumValue(key, i, name.data(), &cch, &v.type,
                                        reinterpret_cast<uint8_t*>(data.data()), &cb);
        if (rc == ERROR_MORE_DATA) {  // changed by another process meanwhile: look again
            RegQueryInfoKey(key, nullptr, nullptr, nullptr, &maxName, &maxData);
            name.resize(maxName + 1);
            data.resize(qsizetype(maxData));
            // Cancels the loop's ++i so that the same index is read again. At 0 the unsigned index
            // wraps round and ++i brings it back to 0.
            --i;
            continue;
        }
        if (rc != ERROR_SUCCESS)
            break;
        v.name = QString::fromUtf16(name.data(), cch);
        v.data = data.left(cb);
        out.append(v);
    }
    return out;
}

// Gives the direct subkeys only; ExportKeyContents goes deeper by calling itself.
QStringList allSubKeys(HKEY key)
{
    QStringList out;
    std::vector<char16_t> name(kMaxKeyNameLength + 1);
    for (uint32_t i = 0;; ++i) {
        uint32_t cch = uint32_t(name.size());
        if (RegEnumKeyEx(key, i, name.data(), &cch) != ERROR_SUCCESS)
            break;
        out << QString::fromUtf16(name.data(), cch);
    }
    return out;
}

QString hexPairs(const QByteArray& bytes)
{
    return RegFile::hexList(bytes).toUpper();
}

// A text value's line data: quoted, or its stored bytes when it cannot stand on one line.
QString textData(const QByteArray& data)
{
    // Decoding and encoding again must give back the same bytes. Where it does not, quoting would
    // lose something, and hex(1) keeps the bytes as stored.
    const QString text = DecodeText(data);
    bool plain = EncodeText(text) == data;  // one terminating NUL and nothing after it
    // A control character such as the line break in "one\r\ntwo" would split the line when the
    // file is read back; a tab does no harm.
    for (QChar c : text)
        plain = plain && (c.unicode() >= 0x20 || c == u'\t');
    // An unpaired surrogate has no UTF-8 form, and ExportToReg saves UTF-8.
    plain = plain && text.isValidUtf16();
    if (plain)
        return RegFile::quote(text);
    return QStringLiteral("hex(1):") + hexPairs(data);
}

// Reads a hexadecimal number up to its first character that is not a digit; none gives 0.
// *digits (when given) receives the number of digits read.
uint32_t leadingHex(const QString& text, int* digits = nullptr)
{
    uint32_t n = 0;
    int count = 0;
    for (QChar c : text) {
        const int d = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
        if (d < 0)
            break;
        // "1A" gives 1, then 0x1A. Past eight digits the top ones are shifted out, which the digit
        // count lets ImportFromReg notice.
        n = (n << 4) | uint32_t(d);
        ++count;
    }
    if (digits)
        *digits = count;
    return n;
}

}  // namespace

// Works in two passes: a long root name at the start is replaced by its short one, then the short
// name is looked up. "hkey_current_user\Software\X" becomes "HKCU\Software\X" and gives
// HKEY_CURRENT_USER with "Software\X". subPath must not be null; it is set even when the root is
// unknown.
uint32_t clsRegistryAccess::ParseRootKey(const QString& sPath, QString* subPath)
{
    QString path = sPath;
    for (const RootNames& r : kRoots) {
        const QLatin1StringView longName(r.longName);
        if (path.startsWith(longName, Qt::CaseInsensitive)) {
            path = QLatin1StringView(r.shortName) + path.mid(longName.size());
            break;
        }
    }
    QString rootName;
    const qsizetype slash = path.indexOf(u'\\');
    if (slash >= 0) {
        // "HKU\Software" gives "HKU\" here, which matches no short name, so the root is unknown.
        rootName = path.left(4).toUpper();
        *subPath = path.mid(slash + 1);
    } else {
        rootName = path.toUpper();
        subPath->clear();
    }
    for (const RootNames& r : kRoots) {
        if (rootName == QLatin1StringView(r.shortName))
            return r.handle;
    }
    return 0;
}

int32_t clsRegistryAccess::CreateKey(const QString& sPath)
{
    QString sub;
    const HKEY root = ParseRootKey(sPath, &sub);
    HKEY key = 0;
    if (!root || RegCreateKeyEx(root, sub, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return 0;
    RegCloseKey(key);
    return int32_t(key);
}

int32_t clsRegistryAccess::KillKey(const QString& sPath)
{
    // A missing key fails at this open, so deleting the same key twice gives 0 the second time.
    OpenedKey key(sPath, KEY_ALL_ACCESS);
    if (!key)
        return 0;
    // The key's own handle deletes it; a key that keeps subkeys is refused, and that is reported.
    return RegDeleteKey(key.key(), QString()) == ERROR_SUCCESS ? key.handleResult() : 0;
}

bool clsRegistryAccess::KeyExists(const QString& sPath)
{
    return bool(OpenedKey(sPath, KEY_ALL_ACCESS));
}

int32_t clsRegistryAccess::EnumKeys(const QString& sPath, QStringList& Key)
{
    // Cleared before the open, so a failure leaves no names from an earlier call.
    Key.clear();
    OpenedKey key(sPath, 0, true);
    if (!key)
        return -1;
    Key = allSubKeys(key.key());
    return int32_t(Key.size());
}

bool clsRegistryAccess::HaveSubkey(const QString& sPath)
{
    OpenedKey key(sPath, 0, true);
    uint32_t count = 0;
    // A key that cannot be opened gives false, just like a key without subkeys.
    return key && RegQueryInfoKey(key.key(), &count, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           count > 0;
}

// The common end of the writing methods and the import; data must already be encoded for type.
// KeyExists asks for every right, so a key the user may only read is taken for missing: with
// creation off it ends there, with creation on the open for writing refuses it. Both give 0.
int32_t clsRegistryAccess::writeValue(const QString& sPath, const QString& sName, uint32_t type,
                                      const QByteArray& data)
{
    if (!KeyExists(sPath)) {
        if (!m_createKeyIfDoesntExist)
            return 0;
        CreateKey(sPath);  // a failure shows when the key is opened below
    }
    OpenedKey key(sPath, KEY_WRITE);
    if (!key)
        return 0;
    const LSTATUS rc = RegSetValueEx(key.key(), sName, type,
                                     reinterpret_cast<const uint8_t*>(data.constData()),
                                     uint32_t(data.size()));
    return rc == ERROR_SUCCESS ? key.handleResult() : 0;
}

int32_t clsRegistryAccess::WriteString(const QString& sPath, const QString& sName, const QString& sValue)
{
    // The empty name is the registry's default value.
    return writeValue(sPath, sName == QLatin1StringView("@") ? QString() : sName, REG_SZ,
                      EncodeText(sValue));
}

QString clsRegistryAccess::ReadString(const QString& sPath, const QString& sName, const QString& sDefault)
{
    OpenedKey key(sPath, KEY_READ);
    if (!key)
        return sDefault;
    uint8_t buffer[kTextBufferChars * 2];
    // Counted in bytes, not characters; a text that needs more makes the query fail and gives
    // sDefault.
    uint32_t size = sizeof buffer;
    if (RegQueryValueEx(key.key(), sName, nullptr, buffer, &size) != ERROR_SUCCESS)
        return sDefault;
    return DecodeText(buffer, size);
}

int32_t clsRegistryAccess::WriteDWORD(const QString& sPath, const QString& sName, int32_t lValue)
{
    QByteArray bytes(4, '\0');
    // Lowest byte first, as REG_DWORD is stored: 26 becomes 1A 00 00 00 and -1 becomes FF FF FF
    // FF.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((uint32_t(lValue) >> (8 * i)) & 0xFF);
    return writeValue(sPath, sName, REG_DWORD, bytes);
}

int32_t clsRegistryAccess::ReadDWORD(const QString& sPath, const QString& sName, int32_t lDefault)
{
    OpenedKey key(sPath, KEY_READ);
    if (!key)
        return lDefault;
    // Zeroed so that a value shorter than four bytes reads with its upper bytes as 0. A longer one
    // does not fit and gives lDefault.
    uint8_t b[4] = {0, 0, 0, 0};
    uint32_t size = sizeof b;
    if (RegQueryValueEx(key.key(), sName, nullptr, b, &size) != ERROR_SUCCESS)
        return lDefault;
    return int32_t(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24));
}

int32_t clsRegistryAccess::WriteBinary(const QString& sPath, const QString& sName, const QString& sValue)
{
    // StrToBin strips the spaces from its argument, so it gets a copy.
    QString digits = sValue;
    return writeValue(sPath, sName, REG_BINARY, StrToBin(digits));
}

QString clsRegistryAccess::ReadBinary(const QString& sPath, const QString& sName, const QString& sDefault)
{
    OpenedKey key(sPath, KEY_READ);
    if (!key)
        return sDefault;
    uint32_t size = 0;
    // Without a buffer the query only reports the size, which then sets how much to allocate.
    if (RegQueryValueEx(key.key(), sName, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return sDefault;
    QByteArray data(qsizetype(size), '\0');
    if (RegQueryValueEx(key.key(), sName, nullptr, reinterpret_cast<uint8_t*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return sDefault;
    return BinToStr(data.left(size)).trimmed();
}

int32_t clsRegistryAccess::KillValue(const QString& sPath, const QString& sName)
{
    OpenedKey key(sPath, KEY_WRITE);
    if (!key)
        return 0;
    RegDeleteValue(key.key(), sName);  // a value that is already gone is no failure
    return key.handleResult();
}

bool clsRegistryAccess::ValueExists(const QString& sPath, const QString& sName)
{
    OpenedKey key(sPath, KEY_READ);
    uint32_t size = 0;
    // Asking for the size is enough, so a value of length 0 and a text too long for ReadString
    // both count as existing.
    return key && RegQueryValueEx(key.key(), sName, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

int32_t clsRegistryAccess::EnumValues(const QString& sPath, QStringList& sName, QVariantList& sValue,
                                      int32_t OnlyType)
{
    sName.clear();
    sValue.clear();
    OpenedKey key(sPath, 0, true);
    if (!key)
        return -1;
    // Texts and numbers are read a second time through ReadString and ReadDWORD, so the
    // 255-character buffer limits this list too: a longer text appears as an empty string.
    for (const RawValue& v : allValues(key.key())) {
        if (OnlyType != -1 && uint32_t(OnlyType) != v.type)
            continue;
        // Only the listed name is trimmed. The reads below need v.name as stored, or " Spaced "
        // would not be found.
        sName << v.name.trimmed();
        switch (v.type) {
        case REG_SZ: sValue << ReadString(sPath, v.name, QString()); break;
        case REG_DWORD: sValue << ReadDWORD(sPath, v.name); break;
        case REG_BINARY: sValue << BinToStr(v.data).trimmed(); break;
        // The empty entry keeps the two lists in step, so one index means the same value in both.
        default: sValue << QVariant(); break;
        }
    }
    return int32_t(sName.size());
}

// Appends one key's block to out, then the blocks of its subkeys by calling itself. On false, out
// may hold part of the text and the caller must drop it, as ExportToReg does.
bool clsRegistryAccess::ExportKeyContents(const QString& sPath, QString& out, bool IncludeSubkeys,
                                          QLineEdit* Output)
{
    QString sub;
    const HKEY root = ParseRootKey(sPath, &sub);
    if (!root)
        return false;
    // The key line carries the long root name whichever form came in: "HKCU\Software\X" is written
    // as [HKEY_CURRENT_USER\Software\X].
    const QString path = sub.isEmpty() ? RootName(root) : RootName(root) + u'\\' + sub;
    if (Output) {
        // Lets the window handle waiting events between keys, so other handlers may run while the
        // export is still under way.
        QCoreApplication::processEvents();
        Output->setText(path);
    }
    OpenedKey key(sPath, 0, true);
    if (!key)
        return false;
    // Read once, so the passes below work on the same values and only group them: default text,
    // other texts, bytes, numbers.
    const QList<RawValue> values = allValues(key.key());
    out += u'[' + path + QStringLiteral("]\r\n");
    // A bare @ marks the default value. A value really named "@" is quoted in the next pass, and
    // import tells the two apart by the quotes.
    for (const RawValue& v : values) {
        if (v.name.isEmpty() && v.type == REG_SZ)
            out += QStringLiteral("@=") + textData(v.data) + QStringLiteral("\r\n");
    }
    for (const RawValue& v : values) {
        if (!v.name.isEmpty() && v.type == REG_SZ)
            out += RegFile::quote(v.name) + u'=' + textData(v.data) + QStringLiteral("\r\n");
    }
    for (const RawValue& v : values) {
        if (v.type == REG_BINARY)
            out += RegFile::quote(v.name) + QStringLiteral("=hex:") + hexPairs(v.data) + QStringLiteral("\r\n");
    }
    for (const RawValue& v : values) {
        if (v.type == REG_DWORD && v.data.size() == 4) {
            const auto* b = reinterpret_cast<const uint8_t*>(v.data.constData());
            const uint32_t n = b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
            // Padded to eight digits: 26 gives dword:0000001A.
            out += RegFile::quote(v.name) + QStringLiteral("=dword:") +
                   QStringLiteral("%1").arg(n, 8, 16, QLatin1Char('0')).toUpper() + QStringLiteral("\r\n");
        }
    }
    out += QStringLiteral("\r\n");
    if (IncludeSubkeys) {
        for (const QString& name : allSubKeys(key.key())) {
            // key stays open during this call, so each level of depth holds one handle. One subkey
            // that fails makes the whole export fail.
            if (!ExportKeyContents(sPath + u'\\' + name, out, true, Output))
                return false;
        }
    }
    return true;
}

int32_t clsRegistryAccess::ExportToReg(const QString& sPath, const QString& sRegFile,
                                       bool IncludeSubkeys, QLineEdit* Output)
{
    const Err::Preserve keepCallersError;
    // An existing file is left as it is, and the check comes before the subtree is read.
    if (QFile::exists(sRegFile))
        return 0;
    // ImportFromReg accepts a file only with this first line, so the two must change together.
    QString text = QStringLiteral("REGEDIT4\r\n\r\n");
    if (!ExportKeyContents(sPath, text, IncludeSubkeys, Output))
        return 0;
    return SaveFileAtomically(sRegFile, text.toUtf8()) ? 1 : 0;
}

// Prepares the lines first, then lets each one either set keyPath or change a value under it.
// Lines it cannot make out are skipped; a key or value that cannot be written, or a dword of more
// than eight digits, ends the import with 0.
int32_t clsRegistryAccess::ImportFromReg(const QString& sRegFile)
{
    const Err::Preserve keepCallersError;
    // Stays on for this object after the import.
    m_createKeyIfDoesntExist = true;
    QFile file(sRegFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return 0;
    // A byte order mark left in front of REGEDIT4 would make the first line fail its test.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QList<QByteArray> raw = bytes.split('\n');
    for (QByteArray& line : raw) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    if (raw.isEmpty() || RegFile::decodeLine(raw.first()).toUpper() != QLatin1StringView("REGEDIT4"))
        return 0;

    QString keyPath;  // empty: no key line yet, or one that could not be read
    for (qsizetype n = 1; n < raw.size(); ++n) {
        QString line = RegFile::decodeLine(raw[n]).trimmed();
        if (line.startsWith(u'[')) {
            // Cleared first, so that values after a cut-off line or a deletion are skipped instead
            // of landing in the previous key.
            keyPath.clear();
            if (!line.endsWith(u']'))
                continue;  // a cut-off key line: its values have no key to go to
            const QString path = line.mid(1, line.size() - 2);
            if (path.startsWith(u'-')) {
                // The result is not used, so a key that is already gone does not stop the import.
                KillKey(path.mid(1));
                continue;
            }
            if (!CreateKey(path))  // a key line makes its key, also one without values
                return 0;
            keyPath = path;
            continue;
        }
        if (line.isEmpty() || line.startsWith(u';') || !line.contains(u'=') || keyPath.isEmpty())
            continue;
        // Long hexadecimal data may go on over lines that end in "\".
        while (line.endsWith(u'\\') && line.contains(QLatin1StringView("=hex"), Qt::CaseInsensitive) &&
               n + 1 < raw.size())
            line = line.chopped(1) + RegFile::decodeLine(raw[++n]).trimmed();

        QString name;
        bool defaultValue = false;
        qsizetype pos = 0;
        if (line.startsWith(u'"')) {
            // pos ends up behind the closing quote, so an "=" inside a quoted name is not taken
            // for the separator.
            if (!RegFile::unquote(line, &pos, &name))
                continue;
            while (pos < line.size() && line[pos] != u'=')
                ++pos;
        } else {
            pos = line.indexOf(u'=');
            name = line.left(pos).trimmed();
            defaultValue = name == QLatin1StringView("@");
            if (defaultValue)
                name.clear();
        }
        if (pos >= line.size())
            continue;
        const QString data = line.mid(pos + 1).trimmed();

        int32_t result = 1;
        if (data == QLatin1StringView("-")) {
            KillValue(keyPath, name);
        } else if (data.startsWith(QLatin1StringView("hex:"), Qt::CaseInsensitive)) {
            QString digits = data.mid(4);
            // "01,02,03" becomes "01 02 03", the form WriteBinary takes, and ends as three bytes.
            digits.replace(u',', u' ');
            result = WriteBinary(keyPath, name, digits);
        } else if (data.startsWith(QLatin1StringView("hex("), Qt::CaseInsensitive)) {
            const qsizetype close = data.indexOf(QLatin1StringView("):"));
            bool ok = false;
            // In "hex(1):" the type starts at index 4 and close is 5, so one digit is read.
            // "hex():" has close at 4, leaves ok false and is skipped.
            const uint32_t type = close > 4 ? data.mid(4, close - 4).toUInt(&ok, 16) : 0;
            QByteArray stored;
            if (!ok || !RegFile::parseHexList(data.mid(close + 2), &stored))
                continue;
            result = writeValue(keyPath, name, type, stored);
        } else if (data.startsWith(QLatin1StringView("dword:"), Qt::CaseInsensitive)) {
            int digits = 0;
            const uint32_t n32 = leadingHex(data.mid(6).trimmed(), &digits);
            result = digits <= 8 ? WriteDWORD(keyPath, name, int32_t(n32)) : 0;  // past 32 bits
        } else {
            QString text = data;
            qsizetype p = 0;
            if (data.startsWith(u'"') && !RegFile::unquote(data, &p, &text))
                text = data.mid(1);  // no closing quote: the rest of the line as it stands
            result = writeValue(keyPath, name, REG_SZ, EncodeText(text));
            // An empty text for @ means that there is no default value, so it is removed again.
            // Writing it first lets a key that cannot be written still stop the import.
            if (result && defaultValue && text.isEmpty())
                KillValue(keyPath, QString());
        }
        if (!result)
            return 0;
    }
    return 1;
}

QByteArray clsRegistryAccess::StrToBin(QString& sBin)
{
    sBin.remove(u' ');
    sBin = sBin.trimmed();
    QByteArray out;
    const qsizetype digits = sBin.size();
    if (digits == 0)
        return out;
    // Half the digit count, a half going to the even number.
    const qsizetype half = digits / 2;
    // Three digits are 1.5 pairs and give 2 bytes, five are 2.5 and also give 2, seven are 3.5 and
    // give 4.
    const qsizetype count = half + ((digits % 2 == 1 && half % 2 == 1) ? 1 : 0);
    // For "ABC" the second mid holds only "C", which makes the byte 0C. "1G" stops at the G and
    // gives 01; "G1" gives 00.
    for (qsizetype i = 0; i < count; ++i)
        out.append(static_cast<char>(leadingHex(sBin.mid(2 * i, 2))));
    return out;
}

QString clsRegistryAccess::BinToStr(const QByteArray& sStr)
{
    QString out;
    // A plain char may be signed, and A0 would then widen to a huge number; uint8_t keeps it at
    // two digits.
    for (char c : sStr)
        out += QStringLiteral(" %1").arg(uint(uint8_t(c)), 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

// Looks at the characters, not at how many there are: "A" passes although StrToBin makes no byte
// of it.
bool clsRegistryAccess::isBinValid(const QString& sBin)
{
    QString s = sBin;
    s.remove(u' ');
    s = s.toUpper();
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!QStringLiteral("0123456789ABCDEF ").contains(c))
            return false;
    }
    return true;
}
