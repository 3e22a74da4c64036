#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// The registry: a tree of keys under predefined roots, each key holding named values of a type
// (text, 32-bit number, bytes, ...). Key and value names compare without regard to case.
//
// Each root is kept per user as one REGEDIT4 text file, $XDG_CONFIG_HOME/Ostrel/registry/<root>.reg,
// shared by every process of the user. A change takes the file's lock, re-reads the file when another
// process changed it, applies just that change and writes the whole file atomically, so that two
// processes never lose each other's writes and a failed write leaves the previous file in place.
// Reads see the other processes' writes as soon as they are committed.
//
// The new file is synced before it replaces the old one, and the folder after: a failed sync keeps
// the old file, and a power cut leaves the old file or the new one. A file that could not be written
// is said as the current error (ERROR_CANTWRITE, naming the file and why) when none is set.
//
// A damaged file (hand-edited, cut short, empty) is read as far as it can be: unreadable lines are skipped,
// the damaged original is kept beside it (<root>.reg.damaged-<time>) and the file is replaced at
// once by the keys that could be read; the current error is set to ERROR_BADDB with a description
// naming the file, the first bad line and where the original went. A file that exists but cannot be
// read is never replaced.
//
// The functions return Win32-style result codes and never throw; they may be called from any thread.
// Apart from a damaged, unreadable or unwritable file they do not touch the current error.
namespace Registry {

using HKEY = uint32_t;
using LSTATUS = int32_t;

// Predefined roots. Only the first four are kept; the others fail with ERROR_INVALID_HANDLE.
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006u;

// Result codes.
inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;    // no such key or value
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;     // right not held, read-only root, key has subkeys
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;    // unknown or closed handle, root not kept
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;       // the caller's buffer is too small
inline constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;   // enumeration index past the last item
inline constexpr LSTATUS ERROR_BADDB = 1009;          // the root's file is damaged (set as current error)
inline constexpr LSTATUS ERROR_CANTREAD = 1012;       // the root's file cannot be read
inline constexpr LSTATUS ERROR_CANTWRITE = 1013;      // the root's file cannot be written or locked
inline constexpr LSTATUS ERROR_KEY_DELETED = 1018;    // the key of an open handle was deleted

// Value types. Text data (REG_SZ, REG_EXPAND_SZ) is UTF-16 little-endian with a terminating NUL
// character, as the platform's wide interface hands it over; REG_DWORD is four bytes, little-endian.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;

// Access rights of an open key.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_NOTIFY = 0x0010;
inline constexpr uint32_t KEY_CREATE_LINK = 0x0020;
inline constexpr uint32_t DELETE = 0x00010000;
inline constexpr uint32_t READ_CONTROL = 0x00020000;
inline constexpr uint32_t KEY_READ = 0x00020019;
inline constexpr uint32_t KEY_WRITE = 0x00020006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0x000F003F;
inline constexpr uint32_t MAXIMUM_ALLOWED = 0x02000000;  // every right the root allows

// Disposition of RegCreateKeyEx.
inline constexpr uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// Longest key name (one element of a path), in characters.
inline constexpr int kMaxKeyNameLength = 255;

// Sub-key paths are names joined by "\"; empty elements are ignored, an empty path names the key
// itself. Names may not hold control characters (ERROR_INVALID_PARAMETER).

// Opens an existing key below key (a root or an open handle) with the rights asked for; *result is a
// new handle, a positive 32-bit number, to be closed with RegCloseKey.
LSTATUS RegOpenKeyEx(HKEY key, const QString& subKey, uint32_t samDesired, HKEY* result);
// Opens with every right the root allows (read and write, or read only).
LSTATUS RegOpenKey(HKEY key, const QString& subKey, HKEY* result);
// Opens the key, creating it and every missing key above it first.
LSTATUS RegCreateKeyEx(HKEY key, const QString& subKey, uint32_t samDesired, HKEY* result,
                       uint32_t* disposition = nullptr);
LSTATUS RegCloseKey(HKEY key);

// Reads a value. *type receives its type. With data null, *cbData receives the data's size in bytes.
// Otherwise *cbData is the buffer's size: when it is too small the result is ERROR_MORE_DATA and
// *cbData the size needed; else the data is copied and *cbData is its size. The empty name is the
// key's default value.
LSTATUS RegQueryValueEx(HKEY key, const QString& valueName, uint32_t* type, uint8_t* data,
                        uint32_t* cbData);
LSTATUS RegSetValueEx(HKEY key, const QString& valueName, uint32_t type, const uint8_t* data,
                      uint32_t cbData);
LSTATUS RegDeleteValue(HKEY key, const QString& valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has). An empty subKey deletes the
// key of the handle itself; a root cannot be deleted.
LSTATUS RegDeleteKey(HKEY key, const QString& subKey);
// Deletes a key with all its subkeys; with an empty subKey, empties the handle's own key.
LSTATUS RegDeleteTree(HKEY key, const QString& subKey);

// Subkeys in order of their names (without regard to case). name is a buffer of *cchName
// characters; on success it receives the name and a NUL, and *cchName the name's length without
// the NUL. A buffer too small gives ERROR_MORE_DATA; an index past the last ERROR_NO_MORE_ITEMS.
LSTATUS RegEnumKeyEx(HKEY key, uint32_t index, char16_t* name, uint32_t* cchName);
// Values in the order they were first set; name as RegEnumKeyEx, data as RegQueryValueEx.
LSTATUS RegEnumValue(HKEY key, uint32_t index, char16_t* name, uint32_t* cchName, uint32_t* type,
                     uint8_t* data, uint32_t* cbData);
// Counts and longest lengths (names in characters without NUL, data in bytes); any pointer may be null.
LSTATUS RegQueryInfoKey(HKEY key, uint32_t* subKeys, uint32_t* maxSubKeyLen, uint32_t* values,
                        uint32_t* maxValueNameLen, uint32_t* maxValueLen);

// Text data of REG_SZ: the text in UTF-16 little-endian with a terminating NUL, and back (up to the
// first NUL; a missing NUL is tolerated).
QByteArray EncodeText(const QString& text);
QString DecodeText(const QByteArray& data);
QString DecodeText(const uint8_t* data, uint32_t size);

// Conveniences over the functions above for one value under root\subKey. The readers give an empty
// result and *ok false when the key or value is missing or of another type. The writers create the
// key and its parents when missing, in one change of the root's file.
QString ReadString(HKEY root, const QString& subKey, const QString& name, bool* ok = nullptr);
LSTATUS WriteString(HKEY root, const QString& subKey, const QString& name, const QString& value);
uint32_t ReadDword(HKEY root, const QString& subKey, const QString& name, bool* ok = nullptr);
LSTATUS WriteDword(HKEY root, const QString& subKey, const QString& name, uint32_t value);
QByteArray ReadBinary(HKEY root, const QString& subKey, const QString& name, bool* ok = nullptr);
LSTATUS WriteBinary(HKEY root, const QString& subKey, const QString& name, const QByteArray& value);
LSTATUS DeleteValue(HKEY root, const QString& subKey, const QString& name);
// Several text values of one root written in one change of its file: all of them, or none when
// the file cannot be written.
struct StringValue
{
    QString subKey;
    QString name;
    QString value;
};
LSTATUS WriteStrings(HKEY root, const QList<StringValue>& values);
bool KeyExists(HKEY root, const QString& subKey);
QStringList SubKeyNames(HKEY root, const QString& subKey, bool* ok = nullptr);
QStringList ValueNames(HKEY root, const QString& subKey, bool* ok = nullptr);

// The long name of a predefined root ("HKEY_CURRENT_USER"); empty for other handles.
QString RootName(HKEY root);
// The file that keeps a root; empty for a root that is not kept.
QString FilePath(HKEY root);
// Makes a root read-only for this process, as a machine-wide hive is for a user without
// administrator rights: opening with a write right and every change give ERROR_ACCESS_DENIED.
void SetHiveReadOnly(HKEY root, bool readOnly);
// Descriptions of the damaged or unreadable files met so far in this process.
QStringList Problems();
void ClearProblems();

}  // namespace Registry
