/*
 * Tests clsRegistryAccess, and clsRegistry briefly, against the registry functions below them.
 * Each test writes keys or .reg files through the fixture's reg and home, then checks the result
 * through reg or, where the class would hide a detail, directly through Registry. The read-only
 * mark on a hive and the Err state are shared beyond one test, so TearDown resets both.
 */
#include "core/clsRegistryAccess.h"

#include "core/clsRegistry.h"
#include "platform/err/Err.h"
#include "platform/registry/Registry.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A missing file and an empty one both give no bytes, so tests that care about the difference ask
// QFile::exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE can only leave such a function; a failure ends this helper, not
// the calling test. The file is closed when f goes, so the bytes are there for the import that
// follows.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class RegistryAccessTest : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT too, so a test that made HKEY_LOCAL_MACHINE read-only cannot
    // spoil the next one.
    void TearDown() override
    {
        Registry::SetHiveReadOnly(Registry::HKEY_LOCAL_MACHINE, false);
        Err::Clear();
    }

    TempHome home;
    clsRegistryAccess reg;
};

// The value is written under one spelling and read under others, which shows that they all lead to
// the same key. The second half runs the operations on paths whose root cannot be used.
TEST_F(RegistryAccessTest, PathsNameTheirRootInShortOrLongFormAnyCase)
{
    ASSERT_NE(reg.WriteString("hkey_current_user\\Software\\X", "A", "1"), 0);
    EXPECT_EQ(reg.ReadString("HKCU\\Software\\X", "A"), "1");
    EXPECT_EQ(reg.ReadString("HKEY_CURRENT_USER\\SOFTWARE\\x", "a"), "1");
    // Read past the class, to prove that the short and long names reach the real HKEY_CURRENT_USER
    // and not merely the same wrong place.
    EXPECT_EQ(Registry::ReadString(Registry::HKEY_CURRENT_USER, "Software\\X", "A"), "1");
    ASSERT_NE(reg.WriteString("HKUS\\.DEFAULT\\X", "A", "u"), 0);
    EXPECT_EQ(Registry::ReadString(Registry::HKEY_USERS, ".DEFAULT\\X", "A"), "u");
    EXPECT_TRUE(reg.KeyExists("HKCU")) << "a root alone";

    // No root, an unknown root, or a root that is not kept: every operation fails.
    for (const char* path : {"Software\\X", "HKU\\Software\\X", "HKCC\\Software\\X"}) {
        // Adds the path to a failure message, since the loop runs the same checks for three paths.
        SCOPED_TRACE(path);
        // Starts with an entry so that the isEmpty check below proves EnumKeys cleared the list
        // and did not just leave it alone.
        QStringList keys{"stale"};
        QStringList names;
        QVariantList values;
        EXPECT_EQ(reg.WriteString(path, "A", "1"), 0);
        EXPECT_EQ(reg.WriteDWORD(path, "A", 1), 0);
        EXPECT_EQ(reg.CreateKey(path), 0);
        EXPECT_EQ(reg.ReadString(path, "A", "default"), "default");
        EXPECT_EQ(reg.ReadDWORD(path, "A", 7), 7);
        EXPECT_FALSE(reg.KeyExists(path));
        EXPECT_EQ(reg.EnumKeys(path, keys), -1);
        EXPECT_TRUE(keys.isEmpty());
        EXPECT_EQ(reg.EnumValues(path, names, values), -1);
        EXPECT_EQ(reg.KillKey(path), 0);
    }
}

// Covers the three things that decide a write: the create switch, the meaning of "@", and the
// rights on the hive.
TEST_F(RegistryAccessTest, WritesCreateTheKeyOnlyWhenAllowed)
{
    reg.setCreateKeyIfDoesntExist(false);
    EXPECT_EQ(reg.WriteString("HKCU\\Software\\New\\Deep", "A", "1"), 0);
    // The parent is checked, not only the full path, because a refused write must not leave half
    // of the path behind.
    EXPECT_FALSE(reg.KeyExists("HKCU\\Software\\New"));
    reg.setCreateKeyIfDoesntExist(true);
    // The result is a handle number, so success is tested as greater than 0 and not as 1.
    EXPECT_GT(reg.WriteString("HKCU\\Software\\New\\Deep", "A", "1"), 0);
    EXPECT_EQ(reg.ReadString("HKCU\\Software\\New\\Deep", "A"), "1");

    // "@" is the default value for WriteString only.
    ASSERT_NE(reg.WriteString("HKCU\\Software\\New", "@", "default"), 0);
    EXPECT_EQ(reg.ReadString("HKCU\\Software\\New", ""), "default");
    ASSERT_NE(reg.WriteDWORD("HKCU\\Software\\New", "@", 5), 0);
    // WriteDWORD does not translate "@", so this is an ordinary value with that name. The default
    // text beside it stays, as the next line shows.
    EXPECT_EQ(reg.ReadDWORD("HKCU\\Software\\New", "@"), 5);
    EXPECT_EQ(reg.ReadString("HKCU\\Software\\New", ""), "default");

    // A hive the user may only read: no write, and its keys count as missing for KeyExists.
    ASSERT_NE(reg.WriteString("HKLM\\Software\\M", "A", "1"), 0);
    // The key is written before the hive is closed to writing; afterwards there would be nothing
    // to read.
    Registry::SetHiveReadOnly(Registry::HKEY_LOCAL_MACHINE, true);
    EXPECT_EQ(reg.WriteString("HKLM\\Software\\M", "A", "2"), 0);
    // This key does not exist, so the write fails at creating it; the line above fails on a key
    // that does.
    EXPECT_EQ(reg.WriteString("HKLM\\Software\\Other", "A", "2"), 0);
    EXPECT_FALSE(reg.KeyExists("HKLM\\Software\\M"));
    // KeyExists wants every right while ValueExists wants only to read, so a value can exist in a
    // key that counts as missing.
    EXPECT_TRUE(reg.ValueExists("HKLM\\Software\\M", "A"));
    EXPECT_EQ(reg.ReadString("HKLM\\Software\\M", "A"), "1");
}

// Works at the edge of ReadString's buffer of 255 characters.
TEST_F(RegistryAccessTest, TextsReadThroughA255CharacterBuffer)
{
    const QString k = "HKCU\\Software\\Long";
    // With the NUL this fills the 510 bytes exactly; the next one needs 512 and falls back to the
    // default.
    reg.WriteString(k, "254", QString(254, 'a'));
    reg.WriteString(k, "255", QString(255, 'a'));
    // This character takes one UTF-16 unit but three bytes in UTF-8, so the test fails if the
    // limit is ever counted in UTF-8 bytes.
    reg.WriteString(k, "Unicode", QString(254, QChar(0x65E5)));
    reg.WriteString(k, "Empty", "");
    EXPECT_EQ(reg.ReadString(k, "254", "default"), QString(254, 'a'));
    EXPECT_EQ(reg.ReadString(k, "255", "default"), "default");
    EXPECT_EQ(reg.ReadString(k, "Unicode", "default"), QString(254, QChar(0x65E5)));
    // An existing empty text must come back empty; the default is for a missing value or key.
    EXPECT_EQ(reg.ReadString(k, "Empty", "default"), "");
    EXPECT_EQ(reg.ReadString(k, "Missing", "default"), "default");
    EXPECT_EQ(reg.ReadString("HKCU\\Software\\Missing", "Empty", "default"), "default");
}

// Checks numbers and bytes both through the class and as stored.
TEST_F(RegistryAccessTest, NumbersAndBytes)
{
    const QString k = "HKCU\\Software\\Values";
    ASSERT_NE(reg.WriteDWORD(k, "Minus", -1), 0);
    // -1 is stored as FF FF FF FF, so this also shows that the top bit survives the way through
    // unsigned bytes.
    EXPECT_EQ(reg.ReadDWORD(k, "Minus", 3), -1);
    EXPECT_EQ(reg.ReadDWORD(k, "Missing", 3), 3);
    ASSERT_NE(reg.WriteBinary(k, "Bin", "01 a0 ff"), 0);
    EXPECT_EQ(reg.ReadBinary(k, "Bin"), "01 A0 FF");
    // The length 3 is given because the bytes are data, not text that ends at a NUL.
    EXPECT_EQ(Registry::ReadBinary(Registry::HKEY_CURRENT_USER, "Software\\Values", "Bin"),
              QByteArray("\x01\xa0\xff", 3));
    ASSERT_NE(reg.WriteBinary(k, "None", ""), 0);
    // An empty result alone could also mean a missing value; ok tells the two apart.
    bool ok = false;
    EXPECT_EQ(Registry::ReadBinary(Registry::HKEY_CURRENT_USER, "Software\\Values", "None", &ok), QByteArray());
    EXPECT_TRUE(ok) << "a value of length 0";
    EXPECT_EQ(reg.ReadBinary(k, "None", "default"), "");
    EXPECT_EQ(reg.ReadBinary(k, "Missing", "default"), "default");

    EXPECT_TRUE(reg.ValueExists(k, "Bin"));
    EXPECT_NE(reg.KillValue(k, "Bin"), 0);
    EXPECT_FALSE(reg.ValueExists(k, "Bin"));
    // The second delete finds no value and still succeeds, while the missing key on the next line
    // gives 0.
    EXPECT_NE(reg.KillValue(k, "Bin"), 0) << "success means the key could be opened";
    EXPECT_EQ(reg.KillValue("HKCU\\Software\\Missing", "Bin"), 0);
}

// The table fixes how StrToBin treats odd digit counts and characters that are not digits.
TEST_F(RegistryAccessTest, HexadecimalConversions)
{
    struct Case
    {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"01 a0 ff", QByteArray("\x01\xa0\xff", 3)},
        {"01A0FF", QByteArray("\x01\xa0\xff", 3)},
        {"", QByteArray()},
        {"A", QByteArray()},                        // one digit: dropped
        {"ABC", QByteArray("\xab\x0c", 2)},         // three: the last one a byte of its own
        {"ABCDE", QByteArray("\xab\xcd", 2)},       // five: dropped
        {"ABCDEFA", QByteArray("\xab\xcd\xef\x0a", 4)},
        {"1G", QByteArray("\x01", 1)},              // read up to the first non-digit
        {"G1", QByteArray("\x00", 1)},
    };
    for (const Case& c : cases) {
        // StrToBin changes its argument, so it gets a copy and c.text stays whole for the failure
        // message.
        QString text = c.text;
        EXPECT_EQ(clsRegistryAccess::StrToBin(text), c.bytes) << c.text.toStdString();
    }
    QString spaced = " 01 a0 ";
    clsRegistryAccess::StrToBin(spaced);
    // The case of the digits is kept; only the spaces go.
    EXPECT_EQ(spaced, "01a0") << "the caller's text loses its spaces";

    EXPECT_EQ(clsRegistryAccess::BinToStr(QByteArray("\x01\xa0\xff", 3)), " 01 A0 FF");
    EXPECT_FALSE(clsRegistryAccess::isBinValid(""));
    EXPECT_FALSE(clsRegistryAccess::isBinValid("   "));
    EXPECT_FALSE(clsRegistryAccess::isBinValid("0g"));
    EXPECT_TRUE(clsRegistryAccess::isBinValid("01 a0 FF"));
}

// Goes through the life of keys in clsRegistryAccess, then repeats the main steps through
// clsRegistry.
TEST_F(RegistryAccessTest, KeysListedCreatedAndDeleted)
{
    ASSERT_NE(reg.CreateKey("HKCU\\Software\\P\\Beta"), 0);
    // Creates alpha on the way to Leaf, which gives P two direct subkeys and alpha one of its own.
    ASSERT_NE(reg.CreateKey("HKCU\\Software\\P\\alpha\\Leaf"), 0);
    EXPECT_NE(reg.CreateKey("HKCU\\Software\\P\\Beta"), 0) << "an existing key counts as success";
    QStringList keys;
    EXPECT_EQ(reg.EnumKeys("HKCU\\Software\\P", keys), 2);
    // The expected order follows neither creation, where Beta came first, nor plain character
    // codes, where "B" comes before "a".
    EXPECT_EQ(keys, (QStringList{"alpha", "Beta"}));
    EXPECT_TRUE(reg.HaveSubkey("HKCU\\Software\\P"));
    EXPECT_FALSE(reg.HaveSubkey("HKCU\\Software\\P\\Beta"));
    EXPECT_FALSE(reg.HaveSubkey("HKCU\\Software\\Missing"));

    EXPECT_EQ(reg.KillKey("HKCU\\Software\\P\\alpha"), 0) << "a key with subkeys stays, and says so";
    EXPECT_TRUE(reg.KeyExists("HKCU\\Software\\P\\alpha"));
    // Leaf has to go before alpha, because a key with subkeys is refused.
    EXPECT_NE(reg.KillKey("HKCU\\Software\\P\\alpha\\Leaf"), 0);
    EXPECT_NE(reg.KillKey("HKCU\\Software\\P\\alpha"), 0);
    EXPECT_FALSE(reg.KeyExists("HKCU\\Software\\P\\alpha"));
    EXPECT_EQ(reg.KillKey("HKCU\\Software\\P\\alpha"), 0);

    clsRegistry pub;
    EXPECT_NE(pub.CreateKey("HKCU\\Software\\Q\\One"), 0);
    EXPECT_NE(pub.CreateKey("HKEY_CURRENT_USER\\Software\\Q\\Two"), 0);
    EXPECT_TRUE(pub.KeyExists("hkcu\\software\\q\\one"));
    EXPECT_EQ(pub.EnumKeys("HKCU\\Software\\Q", keys), 2);
    EXPECT_EQ(keys, (QStringList{"One", "Two"}));
    EXPECT_EQ(pub.EnumKeys("HKCU\\Software\\Missing", keys), -1);
    // keys still held One and Two from the call before, so this shows that a failed call empties
    // the list.
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_NE(pub.DeleteKey("HKCU\\Software\\Q\\Two"), 0);
    EXPECT_FALSE(pub.KeyExists("HKCU\\Software\\Q\\Two"));
}

// One key holds each kind of value that EnumValues treats differently, among them a type it
// returns no content for.
TEST_F(RegistryAccessTest, EnumValuesByType)
{
    const QString k = "HKCU\\Software\\E";
    reg.WriteString(k, " Spaced ", "text");
    reg.WriteDWORD(k, "Number", 26);
    reg.WriteBinary(k, "Bytes", "0A FF");
    reg.WriteBinary(k, "NoBytes", "");
    reg.WriteString(k, "Long", QString(300, 'x'));
    Registry::HKEY key = 0;
    ASSERT_EQ(Registry::RegOpenKey(Registry::HKEY_CURRENT_USER, "Software\\E", &key), 0);
    // "x" and its NUL in UTF-16, low byte first. It is stored through Registry because the public
    // methods of clsRegistryAccess cannot write this type.
    const uint8_t expand[] = {'x', 0, 0, 0};
    Registry::RegSetValueEx(key, "Expand", Registry::REG_EXPAND_SZ, expand, 4);
    Registry::RegCloseKey(key);

    QStringList names;
    QVariantList values;
    ASSERT_EQ(reg.EnumValues(k, names, values), 6);
    // Names come in the order they were written, and the values below are checked by the same
    // index.
    EXPECT_EQ(names, (QStringList{"Spaced", "Number", "Bytes", "NoBytes", "Long", "Expand"}));
    EXPECT_EQ(values[0], QVariant("text")) << "read by the real name, listed trimmed";
    EXPECT_EQ(values[1], QVariant(int32_t(26)));
    EXPECT_EQ(values[2], QVariant("0A FF"));
    // A binary value of length 0 gives an empty text, whereas the unsupported type at index 5
    // gives an invalid variant.
    EXPECT_EQ(values[3], QVariant(""));
    EXPECT_EQ(values[4], QVariant("")) << "a text too long for the buffer reads as the empty default";
    EXPECT_FALSE(values[5].isValid());

    // 4 is the number of REG_DWORD, so only Number is left of the six.
    ASSERT_EQ(reg.EnumValues(k, names, values, 4), 1);
    EXPECT_EQ(names, QStringList{"Number"});
    EXPECT_EQ(reg.EnumValues("HKCU\\Software\\Missing", names, values), -1);
    EXPECT_TRUE(names.isEmpty());
}

// Fixes the exact bytes of an export, then the cases in which no file may be written.
TEST_F(RegistryAccessTest, ExportWritesREGEDIT4WithEscapedTexts)
{
    const QString k = "HKCU\\Software\\X";
    reg.WriteString(k, "@", "x");
    reg.WriteString(k, "Name", "a\\b");
    reg.WriteBinary(k, "Bin", "0A");
    reg.WriteDWORD(k, "N", 26);
    const QString file = home.path("x.reg");
    ASSERT_EQ(reg.ExportToReg(k, file), 1);
    // The values stand in the order of the export's passes: default text, named text, bytes,
    // number. The four backslashes in the literal are two in the file, the escaped form of one. 26
    // appears as 0000001A.
    EXPECT_EQ(readAll(file), QByteArray("REGEDIT4\r\n"
                                        "\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\X]\r\n"
                                        "@=\"x\"\r\n"
                                        "\"Name\"=\"a\\\\b\"\r\n"
                                        "\"Bin\"=hex:0A\r\n"
                                        "\"N\"=dword:0000001A\r\n"
                                        "\r\n"));

    // Replaces the export with other content, so an overwrite would be seen.
    writeAll(file, "keep me");
    EXPECT_EQ(reg.ExportToReg(k, file), 0);
    EXPECT_EQ(readAll(file), "keep me");
    EXPECT_EQ(reg.ExportToReg("HKCU\\Software\\Missing", home.path("missing.reg")), 0);
    EXPECT_FALSE(QFile::exists(home.path("missing.reg"))) << "nothing half-written";
    // The failed exports above must not leave an error behind for the caller.
    EXPECT_FALSE(Err::Failed());
}

// Exports a key filled with hard cases, deletes it and imports the file, so whatever is found
// afterwards came from the file.
TEST_F(RegistryAccessTest, ExportAndImportGiveBackEveryValue)
{
    const QString k = "HKCU\\Software\\Round";
    // Holds a backslash before a quote and one at the very end, the places where a mistake in
    // escaping would end the text early or run past it.
    const QString awkward = "C:\\dir\\ \"quoted\" \\\" = ; [x] \\";
    reg.WriteString(k, "@", "default \"x\"");
    reg.WriteString(k, "Awkward", awkward);
    reg.WriteString(k, "Name \"quoted\" \\ = x", "n");
    reg.WriteString(k, "Unicode", QStringLiteral("Grüße 日本"));
    // Cannot stand on one line, so it travels as hex(1).
    reg.WriteString(k, "Lines", "one\r\ntwo");
    reg.WriteString(k, "Long", QString(300, 'L'));
    reg.WriteString(k, "Empty", "");
    // A number really named "@", next to the default text written above. The export quotes this
    // name, and that keeps the two apart on import.
    reg.WriteDWORD(k, "@", 7);
    reg.WriteDWORD(k, "Minus", -1);
    reg.WriteBinary(k, "Bin", "00 01 FF");
    reg.WriteBinary(k, "NoBytes", "");
    reg.WriteString(k + "\\Sub\\Deeper", "Deep", "d");
    // Has no values, so only its key line can bring it back.
    reg.CreateKey(k + "\\Empty Key");

    const QString file = home.path("round.reg");
    ASSERT_EQ(reg.ExportToReg(k, file, true), 1);
    const Registry::HKEY root = Registry::HKEY_CURRENT_USER;
    // Removes the subkeys too, which KillKey would refuse to do.
    ASSERT_EQ(Registry::RegDeleteTree(root, "Software\\Round"), 0);
    ASSERT_EQ(reg.ImportFromReg(file), 1);

    QStringList names;
    QVariantList values;
    // Seven texts, two numbers and two binary values; the subkeys' values are not counted.
    EXPECT_EQ(reg.EnumValues(k, names, values), 11);
    EXPECT_EQ(Registry::ReadString(root, "Software\\Round", ""), "default \"x\"");
    EXPECT_EQ(Registry::ReadString(root, "Software\\Round", "Awkward"), awkward);
    EXPECT_EQ(Registry::ReadString(root, "Software\\Round", "Name \"quoted\" \\ = x"), "n");
    EXPECT_EQ(Registry::ReadString(root, "Software\\Round", "Unicode"), QStringLiteral("Grüße 日本"));
    EXPECT_EQ(Registry::ReadString(root, "Software\\Round", "Lines"), "one\r\ntwo");
    // Read through Registry, because reg.ReadString cannot return 300 characters.
    EXPECT_EQ(Registry::ReadString(root, "Software\\Round", "Long"), QString(300, 'L'));
    bool ok = false;
    EXPECT_EQ(Registry::ReadString(root, "Software\\Round", "Empty", &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(reg.ReadDWORD(k, "@"), 7);
    EXPECT_EQ(reg.ReadDWORD(k, "Minus"), -1);
    EXPECT_EQ(reg.ReadBinary(k, "Bin"), "00 01 FF");
    EXPECT_TRUE(reg.ValueExists(k, "NoBytes"));
    EXPECT_EQ(reg.ReadString(k + "\\Sub\\Deeper", "Deep"), "d");
    EXPECT_TRUE(reg.KeyExists(k + "\\Empty Key"));
}

// Imports two files that were not made by the export: a tidy one first, then one with looser
// forms.
TEST_F(RegistryAccessTest, ImportAppliesHandWrittenFiles)
{
    const QString file = home.path("in.reg");
    // The export example, deleted and imported again.
    writeAll(file, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n@=\"x\"\r\n\"Name\"=\"a\\\\b\"\r\n"
                   "\"Bin\"=hex:0A\r\n\"N\"=dword:0000001A\r\n\r\n");
    ASSERT_EQ(reg.ImportFromReg(file), 1);
    EXPECT_EQ(reg.ReadString("HKCU\\Software\\X", ""), "x");
    EXPECT_EQ(reg.ReadString("HKCU\\Software\\X", "Name"), "a\\b");
    EXPECT_EQ(reg.ReadBinary("HKCU\\Software\\X", "Bin"), "0A");
    EXPECT_EQ(reg.ReadDWORD("HKCU\\Software\\X", "N"), 26);

    // Lines ending in LF alone, a lower-case header, plain backslashes, comments, deletions,
    // unquoted data, hexadecimal data continued over lines, and all eight F digits.
    writeAll(file, "regedit4\n"
                   "; a comment\n"
                   "[HKEY_CURRENT_USER\\Software\\X]\n"
                   "\"Path\"=\"C:\\Program Files\\Ostrel\"\n"
                   "\"Name\"=-\n"
                   "@=\"\"\n"
                   "\"Plain\"=unquoted text\n"
                   "\"Wrapped\"=hex:01,02,\\\n"
                   "  03\n"
                   "\"All\"=dword:FFFFFFFF\n"
                   "[-HKEY_CURRENT_USER\\Software\\Gone]\n");
    // Made before the import, so that the deletion line has a key to remove.
    reg.CreateKey("HKCU\\Software\\Gone");
    ASSERT_EQ(reg.ImportFromReg(file), 1);
    // The file has single backslashes here, and each must stay as it is instead of swallowing the
    // next letter.
    EXPECT_EQ(reg.ReadString("HKCU\\Software\\X", "Path"), "C:\\Program Files\\Ostrel");
    // The first import had set Name and the default value, so both are really removed by the
    // second.
    EXPECT_FALSE(reg.ValueExists("HKCU\\Software\\X", "Name"));
    EXPECT_FALSE(reg.ValueExists("HKCU\\Software\\X", "")) << "@=\"\" deletes the default value";
    EXPECT_EQ(reg.ReadString("HKCU\\Software\\X", "Plain"), "unquoted text");
    // The line ending in a backslash is joined with the next one, whose leading spaces are
    // dropped: "01,02," and "03" make three bytes.
    EXPECT_EQ(reg.ReadBinary("HKCU\\Software\\X", "Wrapped"), "01 02 03");
    // Eight digits are the most a dword may have; FFFFFFFF comes back as -1.
    EXPECT_EQ(reg.ReadDWORD("HKCU\\Software\\X", "All"), -1);
    EXPECT_FALSE(reg.KeyExists("HKCU\\Software\\Gone"));
}

// Separates what stops an import from what is only skipped.
TEST_F(RegistryAccessTest, ImportRefusesWhatItCannotApply)
{
    const QString file = home.path("in.reg");
    EXPECT_EQ(reg.ImportFromReg(home.path("missing.reg")), 0);

    writeAll(file, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Y]\r\n\"A\"=\"1\"\r\n");
    EXPECT_EQ(reg.ImportFromReg(file), 0);
    EXPECT_FALSE(reg.KeyExists("HKCU\\Software\\Y")) << "nothing is changed";

    // A key line cut short: its values go nowhere rather than into the wrong key.
    writeAll(file, "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Y\r\n\"A\"=\"1\"\r\n");
    // The result is 1, because a cut-off key line is skipped and does not count as a failure.
    EXPECT_EQ(reg.ImportFromReg(file), 1);
    EXPECT_FALSE(reg.KeyExists("HKCU\\Software\\Y"));
    // Not even the parent was made. This relies on a registry that starts without HKCU\Software.
    EXPECT_FALSE(reg.KeyExists("HKCU\\Software"));

    // A write that fails ends the import; what was written before stays.
    Registry::SetHiveReadOnly(Registry::HKEY_LOCAL_MACHINE, true);
    // Three blocks: A is written, the second block fails at creating its key in the read-only
    // hive, and C is never reached although its own key could be written.
    writeAll(file, "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Z]\r\n\"A\"=\"1\"\r\n"
                   "[HKEY_LOCAL_MACHINE\\Software\\Z]\r\n\"B\"=\"2\"\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Z]\r\n\"C\"=\"3\"\r\n");
    EXPECT_EQ(reg.ImportFromReg(file), 0);
    EXPECT_EQ(reg.ReadString("HKCU\\Software\\Z", "A"), "1");
    EXPECT_FALSE(reg.ValueExists("HKCU\\Software\\Z", "C"));
    // The failed import reports only through its result and leaves no error set.
    EXPECT_FALSE(Err::Failed());
}

}  // namespace
