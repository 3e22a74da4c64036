/*
 * Exercises the registry through its public functions and checks each result against the file on
 * disk, the current error and the list of problems. The tests replace, damage or block a root's
 * file and then read or write through the registry, which must notice the new content without
 * being told. Failed syncs, power cuts and a file size limit are simulated to show that a change
 * is either wholly in the file or not there at all. The last pair of tests runs a second process
 * against the same file and counts the values that survive.
 */
#include "platform/registry/Registry.h"

#include "platform/err/Err.h"
#include "testing/FileSizeLimit.h"
#include "testing/PowerCutFiles.h"
#include "testing/SelfProcess.h"
#include "testing/TempHome.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace Registry;

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so checks that rely
// on the content compare it with known bytes.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces a file by a new one with the given bytes, as another process would.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile does not create folders, and some tests place a file before the registry has
    // written anything.
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    ASSERT_TRUE(f.commit());
}

// Gives each test its own home and a cleared error state. Google Test builds a new fixture object
// per test, so home exists before SetUp runs and is destroyed after TearDown.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Err::Clear();
        ClearProblems();
    }
    void TearDown() override
    {
        // The read-only mark holds for the whole process, so it would leak into later tests.
        // TearDown also runs when an ASSERT has ended the test early.
        SetHiveReadOnly(HKEY_LOCAL_MACHINE, false);
        Err::Clear();
    }

    // Makes the registry read the file afresh, as a new process would.
    void reloadFromDisk(HKEY root) { writeFile(FilePath(root), readAll(FilePath(root))); }

    // Creates the key when it is missing, despite the name. A failure is recorded but does not
    // stop the test, which then goes on with handle 0; the caller closes the handle.
    HKEY open(const QString& path, uint32_t sam = KEY_ALL_ACCESS)
    {
        HKEY k = 0;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, sam, &k), ERROR_SUCCESS);
        return k;
    }

    TempHome home;
};

// Writes values that are hard to express as text, checks some of the exact lines in the file, then
// forces a fresh read and expects each value back unchanged.
TEST_F(RegistryTest, EveryTypeSurvivesTheFile)
{
    const QString k = QStringLiteral("Software\\Norvale\\Ostrel\\Types");
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    const QString unicode = QStringLiteral("Grüße, Привет, 日本, \U0001F600");
    // Mixes the characters that have a meaning in the file format. The final backslash matters
    // most: written singly, it would escape the closing quote.
    const QString awkward = QStringLiteral("C:\\path\\ \"quoted\" = [x] ; not a comment\\");
    const QString multiLine = QStringLiteral("line 1\r\nline 2\tend");

    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, k, "Unicode", unicode), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, k, "Awkward", awkward), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, k, "Lines", multiLine), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, k, "Empty", ""), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, k, "", "the default"), ERROR_SUCCESS);
    // In the file the default value is written as a bare @, so a value really named "@" must stay
    // distinct from it. Both are set here and read back separately below.
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, k, "@", "at sign"), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, k, "Name \"with\" \\ and =", "n"), ERROR_SUCCESS);
    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, k, "N", 26), ERROR_SUCCESS);
    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, k, "Max", 0xFFFFFFFFu), ERROR_SUCCESS);
    ASSERT_EQ(WriteBinary(HKEY_CURRENT_USER, k, "Bytes", allBytes), ERROR_SUCCESS);
    ASSERT_EQ(WriteBinary(HKEY_CURRENT_USER, k, "NoBytes", QByteArray()), ERROR_SUCCESS);
    HKEY h = open(k);
    const uint8_t expand[] = {'%', 0, 'X', 0, '%', 0, 0, 0};
    ASSERT_EQ(RegSetValueEx(h, "Expand", REG_EXPAND_SZ, expand, sizeof expand), ERROR_SUCCESS);
    const uint8_t odd[] = {'A', 0, 'B'};  // text data without its NUL, as a careless writer leaves it
    // Stored through the raw call because WriteString adds the terminating NUL and could not
    // produce these three bytes.
    ASSERT_EQ(RegSetValueEx(h, "Odd", REG_SZ, odd, sizeof odd), ERROR_SUCCESS);
    RegCloseKey(h);
    // A key with neither values nor subkeys must still get its own line in the file, or it would
    // vanish at the next read.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, k + "\\Empty Key", KEY_READ, &h), ERROR_SUCCESS);
    RegCloseKey(h);

    const QByteArray text = readAll(FilePath(HKEY_CURRENT_USER));
    EXPECT_TRUE(text.startsWith("REGEDIT4\r\n\r\n"));
    EXPECT_TRUE(text.contains("[HKEY_CURRENT_USER\\Software\\Norvale\\Ostrel\\Types]\r\n"));
    EXPECT_TRUE(text.contains("@=\"the default\"\r\n"));
    // 26 is 1a in hexadecimal, padded to eight digits.
    EXPECT_TRUE(text.contains("\"N\"=dword:0000001a\r\n"));
    EXPECT_TRUE(text.contains("\"Awkward\"=\"C:\\\\path\\\\ \\\"quoted\\\" = [x] ; not a comment\\\\\"\r\n"));

    // Without this the checks below could be answered from memory and would say nothing about
    // parsing the file.
    reloadFromDisk(HKEY_CURRENT_USER);
    bool ok = false;
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, k, "Unicode", &ok), unicode);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, k, "Awkward"), awkward);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, k, "Lines"), multiLine);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, k, "Empty", &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, k, ""), "the default");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, k, "@"), "at sign");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, k, "Name \"with\" \\ and ="), "n");
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, k, "N"), 26u);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, k, "Max"), 0xFFFFFFFFu);
    EXPECT_EQ(ReadBinary(HKEY_CURRENT_USER, k, "Bytes"), allBytes);
    // The returned bytes are empty for a missing value too; only ok tells that a value without
    // bytes was found.
    EXPECT_EQ(ReadBinary(HKEY_CURRENT_USER, k, "NoBytes", &ok), QByteArray());
    EXPECT_TRUE(ok);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, k + "\\Empty Key"));

    h = open(k, KEY_READ);
    uint8_t buffer[64];
    uint32_t type = 0, size = sizeof buffer;
    ASSERT_EQ(RegQueryValueEx(h, "Expand", &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), size), QByteArray((char*)expand, 8));
    // The previous call left 8 here, the size of its data, and the next one takes the number as
    // the size of the buffer.
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueEx(h, "Odd", &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Compared as raw bytes because decoding would drop the odd third byte and hide a change to
    // it.
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), size), QByteArray((char*)odd, 3));
    RegCloseKey(h);
    EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
    EXPECT_TRUE(Problems().isEmpty());
}

// Reads and writes one value under different spellings, then checks that no second key or value
// appeared and that listings keep the first spelling.
TEST_F(RegistryTest, NamesCompareWithoutRegardToCase)
{
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, "Software\\Norvale\\Ostrel", "Level", "4"), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "SOFTWARE\\norvale\\OSTREL", "LEVEL"), "4");
    // Differs from the first write only in case, so it must replace "4" by "5" instead of adding a
    // value.
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, "software\\NORVALE\\ostrel", "level", "5"), ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(HKEY_CURRENT_USER, ""), QStringList{"Software"}) << "the first spelling stays";
    EXPECT_EQ(SubKeyNames(HKEY_CURRENT_USER, "SOFTWARE"), QStringList{"Norvale"});
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, "Software\\Norvale\\Ostrel"), QStringList{"Level"});
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Norvale\\Ostrel", "Level"), "5");

    HKEY k = 0;
    uint32_t disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Norvale", KEY_READ, &k, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(k);

    // Subkeys are listed in name order without regard to case; values in the order first set.
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2"})
        WriteString(HKEY_CURRENT_USER, QStringLiteral("Order\\") + name, "", "");
    for (const char* name : {"z", "a", "M"})
        WriteString(HKEY_CURRENT_USER, "Order", name, "");
    // An order by character code would put "ALPHA2" before "Alpha", since 'L' sorts before 'l'.
    // Ignoring case, "Alpha" is a prefix of "ALPHA2" and comes first.
    EXPECT_EQ(SubKeyNames(HKEY_CURRENT_USER, "order"), (QStringList{"Alpha", "ALPHA2", "beta", "gamma"}));
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, "ORDER"), (QStringList{"z", "a", "M"}));
}

// Walks one key through the failures a caller has to tell apart. The handle k stays open
// throughout, so that the end of the test can use it after its key has been deleted.
TEST_F(RegistryTest, ResultCodes)
{
    HKEY k = open("Software\\Codes");
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, "Software\\Codes", "Text", "abcd"), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, "Software\\Codes\\Sub", "", ""), ERROR_SUCCESS);

    HKEY other = 0;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Missing", KEY_READ, &other), ERROR_FILE_NOT_FOUND);
    uint32_t type = 0, size = 0;
    EXPECT_EQ(RegQueryValueEx(k, "Missing", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

    // Size first, then a buffer too small, then one that fits: "abcd" and its NUL in UTF-16.
    EXPECT_EQ(RegQueryValueEx(k, "Text", &type, nullptr, &size), ERROR_SUCCESS);
    // Four characters and the NUL at two bytes each: (4 + 1) * 2 = 10.
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(type, REG_SZ);
    uint8_t buffer[16] = {};
    // One byte short of the size needed, the closest case that must still fail.
    size = 9;
    EXPECT_EQ(RegQueryValueEx(k, "Text", &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u) << "the size needed comes back";
    size = 10;
    EXPECT_EQ(RegQueryValueEx(k, "Text", &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(DecodeText(buffer, size), "abcd");

    char16_t name[8];
    uint32_t cch = 3;
    EXPECT_EQ(RegEnumKeyEx(k, 0, name, &cch), ERROR_MORE_DATA) << "Sub and its NUL need 4";
    // Name sizes count characters including the NUL on the way in, but exclude it on the way out:
    // 4 goes in here and 3 comes back.
    cch = 4;
    EXPECT_EQ(RegEnumKeyEx(k, 0, name, &cch), ERROR_SUCCESS);
    EXPECT_EQ(cch, 3u);
    EXPECT_EQ(QString::fromUtf16(name), "Sub");
    // Set again before each call because a success leaves the name's length here, which would be
    // taken as the size of the buffer.
    cch = 8;
    EXPECT_EQ(RegEnumKeyEx(k, 1, name, &cch), ERROR_NO_MORE_ITEMS);
    cch = 8;
    size = 4;
    // The name "Text" fits in eight characters, so the failure comes from the data alone: 10 bytes
    // against a buffer declared as 4.
    EXPECT_EQ(RegEnumValue(k, 0, name, &cch, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);
    cch = 8;
    EXPECT_EQ(RegEnumValue(k, 1, name, &cch, &type, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Codes"), ERROR_ACCESS_DENIED) << "has a subkey";
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Nothing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(k, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED) << "a root stays";
    EXPECT_EQ(RegSetValueEx(k, "Bad\nName", REG_SZ, nullptr, 0), ERROR_INVALID_PARAMETER);
    // One character more than kMaxKeyNameLength, which is 255.
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, QString(256, 'k'), KEY_READ, &other), ERROR_INVALID_PARAMETER);

    // Rights of a handle.
    HKEY writeOnly = open("Software\\Codes", KEY_WRITE);
    // KEY_WRITE (0x20006) does not contain the KEY_QUERY_VALUE bit (0x1), so a handle opened for
    // writing cannot read.
    EXPECT_EQ(RegQueryValueEx(writeOnly, "Text", &type, nullptr, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(writeOnly);
    HKEY readOnly = open("Software\\Codes", KEY_READ);
    const uint32_t one = 1;
    // KEY_READ (0x20019) lacks the KEY_SET_VALUE bit (0x2). The refusal depends on the handle's
    // rights, not on the root, which is writable here.
    EXPECT_EQ(RegSetValueEx(readOnly, "N", REG_DWORD, reinterpret_cast<const uint8_t*>(&one), 4),
              ERROR_ACCESS_DENIED);

    // Handles: closed, unknown, roots that are not kept; a handle whose key was deleted.
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(readOnly, "Text", &type, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_CONFIG, "", KEY_READ, &other), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(0x1234567, "", KEY_READ, &other), ERROR_INVALID_HANDLE);
    ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Codes"), ERROR_SUCCESS);
    // The handle itself is still open, so the code differs from the ERROR_INVALID_HANDLE of a
    // closed one. It still has to be closed afterwards.
    EXPECT_EQ(RegQueryValueEx(k, "Text", &type, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(k);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Codes"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software"));
}

// Covers the range of handle numbers, the separate file of each root, and the two meanings of an
// empty subkey: RegDeleteKey removes the handle's own key, while RegDeleteTree only empties it.
TEST_F(RegistryTest, HandlesArePositiveAndKeysAreDeletedAsAsked)
{
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "Ostrel.clsRegistry\\CLSID", KEY_ALL_ACCESS, &k),
              ERROR_SUCCESS);
    // The predefined roots have the top bit set and are negative as signed numbers, so a positive
    // handle can never be mistaken for a root.
    EXPECT_GT(int32_t(k), 0);
    // Null data with size 0 is accepted and stores an empty value. That value does not prevent the
    // deletion below; only subkeys would.
    ASSERT_EQ(RegSetValueEx(k, "", REG_SZ, nullptr, 0), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKey(k, ""), ERROR_SUCCESS) << "an empty subkey deletes the handle's own key";
    RegCloseKey(k);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Ostrel.clsRegistry\\CLSID"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Ostrel.clsRegistry"));
    EXPECT_TRUE(QFile::exists(FilePath(HKEY_CLASSES_ROOT)));
    // This holds because nothing in the test has touched HKEY_CURRENT_USER up to here.
    EXPECT_FALSE(QFile::exists(FilePath(HKEY_CURRENT_USER))) << "each root has its own file";

    WriteDword(HKEY_CLASSES_ROOT, "Tree\\A\\B", "x", 1);
    WriteDword(HKEY_CLASSES_ROOT, "Tree", "y", 2);
    ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "Tree", &k), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTree(k, ""), ERROR_SUCCESS) << "empties the key";
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Tree"));
    EXPECT_TRUE(SubKeyNames(HKEY_CLASSES_ROOT, "Tree").isEmpty());
    EXPECT_TRUE(ValueNames(HKEY_CLASSES_ROOT, "Tree").isEmpty());
    RegCloseKey(k);
}

TEST_F(RegistryTest, ReadOnlyHiveRefusesChangesButReads)
{
    // Must come before the root is made read-only, as the same write is refused afterwards.
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, "Software\\X", "A", "a"), ERROR_SUCCESS);
    SetHiveReadOnly(HKEY_LOCAL_MACHINE, true);
    HKEY k = 0;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\X", KEY_ALL_ACCESS, &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\X", KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(WriteString(HKEY_LOCAL_MACHINE, "Software\\X", "A", "b"), ERROR_ACCESS_DENIED);
    // Only read rights are asked for, yet the call fails because creating the missing key would
    // change the root.
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Y", KEY_READ, &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\X", "A"), "a");
    // RegOpenKey takes the rights the root allows, so it succeeds where asking for KEY_ALL_ACCESS
    // failed above.
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "Software\\X", &k), ERROR_SUCCESS) << "a plain open reads";
    uint32_t size = 0;
    EXPECT_EQ(RegQueryValueEx(k, "A", nullptr, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(k);
}

TEST_F(RegistryTest, SeesChangesMadeByAnotherWriterOfTheFile)
{
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, "K", "mine", "1"), ERROR_SUCCESS);
    const QString path = FilePath(HKEY_CURRENT_USER);
    QByteArray text = readAll(path);
    // Changes one value and adds another directly in the file's text. The pattern has to match
    // what the registry wrote; otherwise nothing is replaced and the next check fails.
    text.replace("\"mine\"=\"1\"", "\"mine\"=\"2\"\r\n\"theirs\"=dword:00000003");
    writeFile(path, text);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "K", "mine"), "2");
    // This change must be applied to the file as it is now. Writing out an older copy from memory
    // would drop "theirs".
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, "K", "later", "x"), ERROR_SUCCESS);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, "K", "theirs"), 3u) << "a change keeps the other writer's values";
}

// Files a hand or a crash left behind: what can be read is kept, the rest is noted.
TEST_F(RegistryTest, DamagedFileKeepsWhatCanBeRead)
{
    struct Case
    {
        const char* what;
        QByteArray text;
        QStringList readable;  // value names under K that survive
    };
    const QByteArray good = "[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"1\"\r\n";
    // Each case keeps "a" and spoils something around it. In the third, "b" has digits that are
    // not hexadecimal and "c" has nine digits where 32 bits hold eight, while "d" is valid and
    // merely continues on the next line. The last case gives its length, 9, because the text
    // starts with a NUL byte that would otherwise end it.
    const Case cases[] = {
        {"garbage line", "REGEDIT4\r\n\r\n" + good + "this is not a value\r\n\"b\"=dword:2\r\n", {"a", "b"}},
        {"cut short in a text", "REGEDIT4\r\n" + good + "\"b\"=\"unterminated", {"a"}},
        {"bad hex and dword", "REGEDIT4\r\n" + good + "\"b\"=hex:zz,01\r\n\"c\"=dword:123456789\r\n\"d\"=hex:01,\\\r\n  02\r\n", {"a", "d"}},
        {"no header", good, {"a"}},
        {"key of another root", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"x\"=\"1\"\r\n" + good, {"a"}},
        {"value before any key", "REGEDIT4\r\n\"x\"=\"1\"\r\n" + good, {"a"}},
        {"unclosed key line", "REGEDIT4\r\n[HKEY_CURRENT_USER\\K\r\n\"x\"=\"1\"\r\n" + good, {"a"}},
        {"binary noise", QByteArray("REGEDIT4\r\n") + good + QByteArray("\x00\xff\xfe[\x01\"=\r\n", 9), {"a"}},
    };
    const QString path = FilePath(HKEY_CURRENT_USER);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared in each round so that the error and the single problem checked below belong to
        // this case and not to the one before.
        Err::Clear();
        ClearProblems();
        writeFile(path, c.text);
        // The first access after the file was replaced, so this read is the one that finds the
        // damage; the checks on the current error depend on it having run.
        EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, "K"), c.readable);
        EXPECT_EQ(Err::Number(), ERROR_BADDB);
        EXPECT_TRUE(Err::Description().contains(QDir::toNativeSeparators(path)));
        EXPECT_TRUE(Err::Description().contains("line ")) << Err::Description().toStdString();
        EXPECT_EQ(Problems().size(), 1);
    }
    // A hand-written file in an 8-bit code page, with plain backslashes, reads without complaint.
    Err::Clear();
    // The byte e9 is "é" in Latin-1 but is not valid UTF-8 at this place, and the single
    // backslashes before "D" and "C" are not escapes the format writes. Both must be read as
    // meant.
    writeFile(path, "REGEDIT4\r\n[HKEY_CURRENT_USER\\K]\r\n\"Path\"=\"C:\\Dir\\Caf\xe9\"\r\n");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "K", "Path"), QStringLiteral("C:\\Dir\\Café"));
    EXPECT_FALSE(Err::Failed());
}

// The write is the first access to the damaged file, so a single call has to read it, set the
// original aside and still apply its own change.
TEST_F(RegistryTest, WritingADamagedFileKeepsTheOriginalAside)
{
    const QString path = FilePath(HKEY_CURRENT_USER);
    const QByteArray damaged = "REGEDIT4\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"1\"\r\n\"b\"=\"cut";
    writeFile(path, damaged);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, "K", "c", "3"), ERROR_SUCCESS);
    // The write succeeds and the damage is reported all the same: the result code speaks for the
    // change, the current error for the file.
    EXPECT_EQ(Err::Number(), ERROR_BADDB);
    Err::Clear();

    const QStringList aside = QDir(QFileInfo(path).path()).entryList({"*.damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(QFileInfo(path).path() + "/" + aside.first()), damaged);
    reloadFromDisk(HKEY_CURRENT_USER);
    // "b" was cut off in the middle and is lost; "a" was read from the damaged file and "c" is the
    // new value.
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, "K"), (QStringList{"a", "c"}));
    EXPECT_FALSE(Err::Failed()) << "the rewritten file is sound";
}

TEST_F(RegistryTest, ReadingADamagedFileKeepsItAsideAndReplacesItWithWhatCouldBeRead)
{
    const QString path = FilePath(HKEY_CURRENT_USER);
    // Two lines are bad, "b" without digits and "d" cut short, and they lie under different keys.
    // "c" between them must survive, and the file still counts as one problem.
    const QByteArray damaged = "REGEDIT4\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"1\"\r\n\"b\"=dword:\r\n"
                               "[HKEY_CURRENT_USER\\K\\Sub]\r\n\"c\"=\"3\"\r\n\"d\"=\"cut";
    writeFile(path, damaged);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "K", "a"), "1");
    EXPECT_EQ(Err::Number(), ERROR_BADDB);
    // Copied before the error is cleared, because the name of the file set aside is only known
    // further down.
    const QString description = Err::Description();
    Err::Clear();

    const QStringList aside = QDir(QFileInfo(path).path()).entryList({"*.damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(QFileInfo(path).path() + "/" + aside.first()), damaged);
    EXPECT_TRUE(description.contains(aside.first())) << description.toStdString();
    EXPECT_EQ(Problems().size(), 1);

    // The file now holds the keys that could be read, and reads without complaint.
    EXPECT_NE(readAll(path), damaged);
    reloadFromDisk(HKEY_CURRENT_USER);
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, "K"), (QStringList{"a"}));
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "K\\Sub", "c"), "3");
    EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
    // Problems are not cleared in between, so a second entry would mean that the replaced file was
    // found damaged again.
    EXPECT_EQ(Problems().size(), 1) << "reported once";
}

TEST_F(RegistryTest, UnreadableFileIsNeverReplaced)
{
    const QString path = FilePath(HKEY_CURRENT_USER);
    ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file should be cannot be read
    // The result alone looks like a missing key; the current error is what shows that the file
    // could not be read.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "K"));
    EXPECT_EQ(Err::Number(), ERROR_CANTREAD);
    Err::Clear();
    // Writing here would start from an empty tree and lose whatever the unreadable file holds, so
    // the change is refused with the read error.
    EXPECT_EQ(WriteString(HKEY_CURRENT_USER, "K", "a", "1"), ERROR_CANTREAD);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(RegistryTest, FailedWriteLeavesTheGoodFile)
{
    // A change rewrites the whole file, so these 2000 bytes make even the short string below
    // exceed the limit of 1024.
    ASSERT_EQ(WriteBinary(HKEY_CURRENT_USER, "K", "big", QByteArray(2000, 'x')), ERROR_SUCCESS);
    const QByteArray before = readAll(FilePath(HKEY_CURRENT_USER));
    {
        // Lives in its own block so that it is gone before the checks that follow.
        FileSizeLimit diskFull(1024);
        EXPECT_EQ(WriteString(HKEY_CURRENT_USER, "K", "new", "value"), ERROR_CANTWRITE);
    }
    EXPECT_EQ(readAll(FilePath(HKEY_CURRENT_USER)), before);
    // Starts as true so that the false expected below can only come from the call.
    bool ok = true;
    ReadString(HKEY_CURRENT_USER, "K", "new", &ok);
    EXPECT_FALSE(ok) << "the failed change is not kept in memory either";
    EXPECT_EQ(ReadBinary(HKEY_CURRENT_USER, "K", "big").size(), 2000);
    // The filter finds names that go on after ".reg", which the root's own file does not. Hidden
    // files are listed too, since a leftover may start with a dot.
    EXPECT_TRUE(QDir(QFileInfo(FilePath(HKEY_CURRENT_USER)).path())
                    .entryList(QDir::Files | QDir::Hidden)
                    .filter(".reg.")
                    .isEmpty())
        << "no temporary or lock file is left";
}

// An empty file is what a power cut leaves of a write never synced: it is kept aside and said, as a
// file cut short is, not taken for a new registry.
TEST_F(RegistryTest, AnEmptyFileIsKeptAsideAndSaid)
{
    const QString path = FilePath(HKEY_CURRENT_USER);
    writeFile(path, "");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "K"));
    EXPECT_EQ(Err::Number(), ERROR_BADDB);
    EXPECT_TRUE(Err::Description().contains(QDir::toNativeSeparators(path))) << Err::Description().toStdString();
    EXPECT_TRUE(Err::Description().contains("it is empty")) << Err::Description().toStdString();
    EXPECT_EQ(Problems().size(), 1);
    const QStringList aside = QDir(QFileInfo(path).path()).entryList({"*.damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(Err::Description().contains(aside.first())) << Err::Description().toStdString();
    // The check for a missing key was enough to replace the file; no write was needed.
    EXPECT_TRUE(readAll(path).startsWith("REGEDIT4")) << "replaced by a sound file";
}

TEST_F(RegistryTest, AFailedSyncKeepsTheOldFileAndIsSaid)
{
    const QString path = FilePath(HKEY_CURRENT_USER);
    // Gives the root a good file before the failure is set up, so that there is an old version to
    // keep.
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, "K", "a", "old"), ERROR_SUCCESS);
    const QByteArray before = readAll(path);
    PowerCutFiles disk(QFileInfo(path).path());
    disk.failSync("HKEY_CURRENT_USER.reg", 1, EIO);

    EXPECT_EQ(WriteString(HKEY_CURRENT_USER, "K", "a", "new"), ERROR_CANTWRITE);
    EXPECT_EQ(Err::Number(), ERROR_CANTWRITE);
    EXPECT_TRUE(Err::Description().contains(QDir::toNativeSeparators(path))) << Err::Description().toStdString();
    EXPECT_TRUE(Err::Description().contains("input/output error")) << Err::Description().toStdString();
    EXPECT_EQ(readAll(path), before);
    // Memory has to match the file: after the failed write the registry must answer with "old",
    // not with the value it tried to store.
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "K", "a"), "old");
    EXPECT_TRUE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden).filter(".reg.").isEmpty())
        << "no temporary file is left";
}

TEST_F(RegistryTest, SeveralValuesAreWrittenInOneChangeOrNotAtAll)
{
    const QString path = FilePath(HKEY_CURRENT_USER);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, "K", "a", "old"), ERROR_SUCCESS);
    // Overwrites one value and needs two keys that do not exist yet, so a change applied only in
    // part would show up as "new" or as one of those keys.
    const QList<StringValue> values{{"K", "a", "new"}, {"K\\Sub", "b", "2"}, {"Other", "c", "3"}};
    {
        PowerCutFiles disk(QFileInfo(path).path());
        disk.failSync("HKEY_CURRENT_USER.reg", 1, ENOSPC);
        EXPECT_EQ(WriteStrings(HKEY_CURRENT_USER, values), ERROR_CANTWRITE);
        Err::Clear();
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "K", "a"), "old");
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "K\\Sub"));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Other"));
    }
    PowerCutFiles disk(QFileInfo(path).path());
    ASSERT_EQ(WriteStrings(HKEY_CURRENT_USER, values), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "K", "a"), "new");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "K\\Sub", "b"), "2");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Other", "c"), "3");
    // Takes the folder back to its state before the first step of the write, although the registry
    // has already read the new values. The next read must follow the file and give "old".
    disk.cutAt(0, false);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "K", "a"), "old") << "one file replacement: before it, none of them";
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Other"));
    // The control character in the name makes it invalid, which is reported as a bad parameter and
    // not as a failed write.
    EXPECT_EQ(WriteStrings(HKEY_CURRENT_USER, {{"K", "bad\x01name", "x"}}), ERROR_INVALID_PARAMETER);
}

// Writes once, then replays a power cut after every recorded step and looks at the bytes left in
// the file.
TEST_F(RegistryTest, APowerCutLeavesTheOldFileOrTheNewOne)
{
    const QString path = FilePath(HKEY_CURRENT_USER);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, "K", "a", "old"), ERROR_SUCCESS);
    const QByteArray before = readAll(path);
    PowerCutFiles disk(QFileInfo(path).path());
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, "K", "a", "new"), ERROR_SUCCESS);
    const QByteArray after = readAll(path);
    // If both versions were equal, the comparison in the loop would pass whatever the cut left
    // behind.
    ASSERT_NE(before, after);
    // Runs up to and including steps(), the cut after the last step, where the write had already
    // returned success and only the new file is acceptable.
    for (size_t cut = 0; cut <= disk.steps(); ++cut) {
        // Each cut is tried both ways, as a rename that was not yet synced may or may not survive.
        for (bool renamesKept : {false, true}) {
            SCOPED_TRACE(testing::Message() << "cut " << cut << (renamesKept ? ", renames kept" : ""));
            disk.cutAt(cut, renamesKept);
            const QByteArray left = readAll(path);
            EXPECT_TRUE(left == before || left == after) << left.constData();
            if (cut == disk.steps()) {
                EXPECT_EQ(left, after) << "the folder was synced once the new file was in place";
            }
        }
    }
}

constexpr int kWritesPerProcess = 150;

// Each value is a change of its own, so the file is locked, read and replaced 150 times per
// process. A failed ASSERT only leaves this function, not the test that called it.
void writeMany(const QString& prefix)
{
    for (int i = 0; i < kWritesPerProcess; ++i) {
        const QString name = prefix + QString::number(i);
        ASSERT_EQ(WriteString(HKEY_CURRENT_USER, "Shared", name, name), ERROR_SUCCESS) << i;
    }
}

// Announces this process by creating mine and waits (up to 10 s) for the other's file.
bool meetAt(const QString& mine, const QString& theirs)
{
    QFile f(mine);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.close();
    for (int i = 0; i < 10000 && !QFile::exists(theirs); ++i)
        QThread::usleep(1000);
    // Looks once more after the loop, so the result is right whether the other file appeared or
    // the time ran out.
    return QFile::exists(theirs);
}

// Lost updates would show as missing names: if one process wrote back a tree it had read before
// the other's change, that change would be gone.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing)
{
    // The DISABLED_ prefix keeps Google Test from running the child's half in an ordinary run,
    // where it would wait in vain for a partner.
    auto child = StartSelfTest("RegistryChild.DISABLED_WriteMany");
    ASSERT_TRUE(child->waitForStarted(10000));
    // Both start writing at the same moment, so that they really write at the same time.
    ASSERT_TRUE(meetAt(home.path("parent-ready"), home.path("child-ready")))
        << child->readAll().toStdString();
    writeMany("parent");
    // The child may still be writing when the parent is done, so the values are counted only after
    // it has ended.
    ASSERT_TRUE(child->waitForFinished(120000));
    ASSERT_EQ(child->exitCode(), 0) << child->readAll().toStdString();

    const QStringList names = ValueNames(HKEY_CURRENT_USER, "Shared");
    // 2 * 150 = 300. The prefixes keep the names of the two processes apart, so none may replace
    // another.
    EXPECT_EQ(names.size(), 2 * kWritesPerProcess);
    for (int i = 0; i < kWritesPerProcess; ++i) {
        for (const char* prefix : {"parent", "child"}) {
            const QString name = prefix + QString::number(i);
            EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Shared", name), name);
        }
    }
    EXPECT_FALSE(Err::Failed()) << Err::Description().toStdString();
}

// The second writer of the test above, run in a child process.
TEST(RegistryChild, DISABLED_WriteMany)
{
    // Has to come first: the paths below are built from HOME, and the writes must reach the
    // parent's file.
    ASSERT_TRUE(AdoptParentHome());
    // Must lead to the folder the parent uses for its own two marker files; otherwise each side
    // waits for a file that never appears and both give up.
    const QString root = QString::fromUtf8(qgetenv("HOME")) + "/../";
    ASSERT_TRUE(meetAt(root + "child-ready", root + "parent-ready"));
    writeMany("child");
}

}  // namespace
