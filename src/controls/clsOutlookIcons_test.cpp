// The client's folder icons: where the library is found, and what the image list holds.
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include "controls/clsOutlookIcons.h"
#include "platform/registry/Registry.h"
#include "testing/LogCapture.h"
#include "testing/TempHome.h"

namespace {

// The registration is read in two steps: the default value of this key holds a class id, and the
// default value of LocalServer32 below that id holds the program's path. Both must be there for a
// path to be found.
const QString kClassKey = QStringLiteral("Software\\Classes\\outlook.application\\CLSID");
const QString kClassId = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
const QString kServerKey = QStringLiteral("Software\\Classes\\CLSID\\") + kClassId + QStringLiteral("\\LocalServer32");

// Writes both steps under their empty value names, which are the keys' default values. A later
// call replaces the program of an earlier one, so a test can register several clients one after
// another.
void RegisterClient(const QString& program)
{
    Registry::WriteString(Registry::HKEY_LOCAL_MACHINE, kClassKey, QString(), kClassId);
    Registry::WriteString(Registry::HKEY_LOCAL_MACHINE, kServerKey, QString(), program);
}

// A library of count icons; icon k is filled with the colour (k, 100, 200).
void WriteLibrary(const QString& path, int count)
{
    // The folder is made first, because writing a file does not create the folders above it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QList<Win::LibraryIcon> icons;
    for (int k = 0; k < count; ++k) {
        QImage large(32, 32, QImage::Format_ARGB32);
        large.fill(QColor(k, 100, 200));
        QImage small(16, 16, QImage::Format_ARGB32);
        small.fill(QColor(k, 100, 200));
        icons.append({large, small});
    }
    // A failed ASSERT leaves only this helper; the calling test runs on without its library.
    ASSERT_TRUE(Win::WriteIconLibrary(path, icons));
}

TEST(clsOutlookIconsTest, OutlookPathCutsTheProgramAtItsLastSeparator)
{
    TempHome home;
    EXPECT_EQ(clsOutlookIcons::OutlookPath(), "");  // no class registration
    const struct
    {
        QString program;
        QString folder;
    } cases[] = {
        {"/opt/client/bin/mailhost", "/opt/client/bin"},
        {"c:\\Program Files\\Client\\CLIENT.EXE", "c:\\Program Files\\Client"},
        {"mailhost", "mailhost"},      // no separator: used whole
        {"\\mailhost", "\\mailhost"},  // the only separator first: used whole
        {"/mailhost", "/mailhost"},
    };
    // The cut is made at the last separator, of either kind, unless that is the very first
    // character. Cutting "/mailhost" at position 0 would leave an empty folder, so the text is
    // kept whole.
    for (const auto& c : cases) {
        RegisterClient(c.program);
        EXPECT_EQ(clsOutlookIcons::OutlookPath(), c.folder) << c.program.toStdString();
    }
}

TEST(clsOutlookIconsTest, FindFileSearchesDepthFirstWithoutFollowingLinks)
{
    TempHome home;
    const QString root = home.path("client");
    QDir().mkpath(root + "/a/deep");
    QDir().mkpath(root + "/b");
    EXPECT_EQ(clsOutlookIcons::FindFile("OUTLLIBR.dll", root), "");
    // A link back up the tree would loop for ever if it were followed.
    ASSERT_TRUE(QFile::link(root, root + "/a/loop"));
    EXPECT_EQ(clsOutlookIcons::FindFile("OUTLLIBR.dll", root), "");

    QFile(root + "/a/deep/OUTLLIBR.dll").open(QIODevice::WriteOnly);
    EXPECT_EQ(clsOutlookIcons::FindFile("OUTLLIBR.dll", root), root + "/a/deep/OUTLLIBR.dll");
    // The start folder comes before any subfolder.
    QFile(root + "/OUTLLIBR.dll").open(QIODevice::WriteOnly);
    // Both files exist by now, so the answer shows the order of the search and not merely that a
    // file was found.
    EXPECT_EQ(clsOutlookIcons::FindFile("OUTLLIBR.dll", root), root + "/OUTLLIBR.dll");
    // A start folder that does not exist gives the same answer as a search without a match.
    EXPECT_EQ(clsOutlookIcons::FindFile("OUTLLIBR.dll", home.path("missing")), "");
}

TEST(clsOutlookIconsTest, ListPositionKShowsTheLibrarysIconK)
{
    TempHome home;
    LogCapture log;
    const QString folder = home.path("client");
    // The library lies one level below the program's folder, so the constructor has to search
    // downwards for it. The red part of each colour is the icon's number, so a list shifted by one
    // place would show at once.
    WriteLibrary(folder + "/lib/OUTLLIBR.dll", 68);
    RegisterClient(folder + "/mailhost");
    // Counted before the object is made and compared after the inner block ends, where its
    // destructor has run.
    const int32_t liveBefore = Win::LiveIconCount();
    {
        clsOutlookIcons icons;
        EXPECT_EQ(icons.IconCount(), 68);
        const Win::HIMAGELIST list = icons.ImageList().hImageList();
        ASSERT_EQ(Win::ImageList_GetImageCount(list), 68);
        for (int k : {0, 1, 55, 58, 67})
            EXPECT_EQ(Win::ImageList_GetPicture(list, k).toImage().pixelColor(8, 8), QColor(k, 100, 200)) << k;
        // 69 entries are the empty entry 0 and the 68 icons. Entry 68 is therefore the last icon,
        // file position 67, and entry 59 is the icon at file position 58.
        ASSERT_EQ(icons.SmallIconArray().size(), 69);
        EXPECT_EQ(icons.SmallIconArray().at(0), 0);
        EXPECT_NE(icons.LargeIconArray().at(68), 0);
        EXPECT_EQ(Win::IconPicture(icons.LargeIconArray().at(59)).width(), 32);
    }
    EXPECT_EQ(Win::LiveIconCount(), liveBefore);  // every handle destroyed with the object
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains("OutlookIcons->Initialize: trying to determine Outlook path"));
    EXPECT_TRUE(lines.contains("OutlookIcons->Initialize: Outlook path=" + folder));
    EXPECT_TRUE(lines.contains("OutlookIcons->Initialize: Outlook icons=" + folder + "/lib/OUTLLIBR.dll"));
}

TEST(clsOutlookIconsTest, MissingOrEmptyLibraryLeavesAnEmptyList)
{
    TempHome home;
    LogCapture log;
    {
        clsOutlookIcons icons;  // no registration: the default installation folder, no library
        EXPECT_EQ(icons.IconCount(), 0);
        EXPECT_EQ(Win::ImageList_GetImageCount(icons.ImageList().hImageList()), 0);
        // Nothing follows the equals sign, because the search found no file.
        EXPECT_TRUE(log.lines().contains("OutlookIcons->Initialize: Outlook icons="));
    }
    // This library exists and is found, but holds no icons: the outcome must be the same as with
    // no library at all.
    WriteLibrary(home.path("client/OUTLLIBR.dll"), 0);
    RegisterClient(home.path("client/mailhost"));
    clsOutlookIcons icons;
    EXPECT_EQ(icons.IconCount(), 0);
    EXPECT_EQ(Win::ImageList_GetImageCount(icons.ImageList().hImageList()), 0);
}

}  // namespace
