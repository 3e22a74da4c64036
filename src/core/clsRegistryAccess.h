#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>

class QLineEdit;

// The registry behind one class whose every operation names its key by one text path, a root and
// the keys below it: "HKCU\Software\Norvale\Ostrel\Rules". The root is a short or long name
// ("HKCU" or "HKEY_CURRENT_USER", any case); a path without a root fails every operation.
//
// Each operation opens the key it needs and closes it again before it returns. A handle result is
// the positive number of the key handle that was used (already closed), or 0 on failure. Nothing is
// logged or shown; failures give the neutral result (the default, 0, false, -1).
//
// Texts are kept as Unicode; a text read through ReadString must fit a buffer of 255 characters,
// its terminating NUL included, so texts of 255 characters or more read as the default.
class clsRegistryAccess
{
public:
    // Whether WriteString, WriteDWORD and WriteBinary create a missing key (and its parents).
    bool CreateKeyIfDoesntExist() const { return m_createKeyIfDoesntExist; }
    void setCreateKeyIfDoesntExist(bool offon) { m_createKeyIfDoesntExist = offon; }

    // Creates the key and every missing key above it; an existing key counts as success.
    int32_t CreateKey(const QString& sPath);
    // Deletes the key; a key that still has subkeys is not deleted and gives 0.
    int32_t KillKey(const QString& sPath);
    // True when the key can be opened with every right; a key the user may only read counts as
    // missing.
    bool KeyExists(const QString& sPath);
    // Fills Key with the names of the subkeys and returns their count; -1 when the key cannot be
    // opened (Key is then empty).
    int32_t EnumKeys(const QString& sPath, QStringList& Key);
    bool HaveSubkey(const QString& sPath);

    // sName "@" means the key's default value here (and only here).
    int32_t WriteString(const QString& sPath, const QString& sName, const QString& sValue);
    // The text, or sDefault when the key or value is missing or the text does not fit.
    QString ReadString(const QString& sPath, const QString& sName, const QString& sDefault = {});
    int32_t WriteDWORD(const QString& sPath, const QString& sName, int32_t lValue);
    // The value's four bytes as a number (the stored type is not checked), or lDefault.
    int32_t ReadDWORD(const QString& sPath, const QString& sName, int32_t lDefault = 0);
    // Writes the bytes of StrToBin(sValue) as REG_BINARY; empty text writes a value of length 0.
    int32_t WriteBinary(const QString& sPath, const QString& sName, const QString& sValue);
    // The bytes as hexadecimal text ("01 A0 FF"), or sDefault when missing.
    QString ReadBinary(const QString& sPath, const QString& sName, const QString& sDefault = {});
    // Deletes the value; success means the key could be opened for writing.
    int32_t KillValue(const QString& sPath, const QString& sName);
    bool ValueExists(const QString& sPath, const QString& sName);
    // Lists the values of the key, or only those of type OnlyType (-1: every type): sName gets the
    // names trimmed of spaces, sValue the texts (as ReadString gives them), numbers (32-bit) or
    // hexadecimal texts of the bytes; an empty variant for other types. -1 when the key cannot be
    // opened.
    int32_t EnumValues(const QString& sPath, QStringList& sName, QVariantList& sValue,
                       int32_t OnlyType = -1);

    // Writes the key (and with IncludeSubkeys its whole subtree, depth first) to a new REGEDIT4
    // file; 1 on success, 0 when the file exists already or anything fails (nothing is then
    // written). Texts are quoted with "\" and '"' escaped; a text holding a line break is written
    // as hex(1): its stored bytes. Output, when given, shows each key's path as it is written.
    int32_t ExportToReg(const QString& sPath, const QString& sRegFile, bool IncludeSubkeys = false,
                        QLineEdit* Output = nullptr);
    // Applies a REGEDIT4 file: key lines (each creates its key), "[-key]" deletions, "name"=-" deletions, texts, dword:,
    // hex: and hex(n): values. 1 when every line was applied; 0 for a missing file, a first line
    // other than REGEDIT4 (any case; nothing is changed), or the first change that fails (what was
    // applied before stays).
    int32_t ImportFromReg(const QString& sRegFile);

    // Hexadecimal text to bytes. Removes the spaces from sBin (the caller's text too); pairs of
    // digits from the left make bytes; an odd last digit makes a byte of its own when the digit
    // count is 3, 7, 11, ... and is dropped when it is 1, 5, 9, ...; a pair is read up to its first
    // character that is not a hexadecimal digit.
    static QByteArray StrToBin(QString& sBin);
    // Bytes to hexadecimal text: each byte as two upper-case digits after one space (" 01 A0 FF").
    static QString BinToStr(const QByteArray& sStr);
    // True when sBin, spaces removed and upper-cased, is not empty and holds only hexadecimal digits.
    static bool isBinValid(const QString& sBin);

    // Splits a path into the root's handle (0 when the root is unknown) and the path below it.
    static uint32_t ParseRootKey(const QString& sPath, QString* subPath);

private:
    int32_t writeValue(const QString& sPath, const QString& sName, uint32_t type,
                       const QByteArray& data);
    bool ExportKeyContents(const QString& sPath, QString& out, bool IncludeSubkeys, QLineEdit* Output);

    bool m_createKeyIfDoesntExist = true;
};
