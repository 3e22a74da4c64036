/*
 * SetUp works in a fixed order: the profile's folders, the cache database built from them, the
 * icon library file with the registry entries that lead to it, and last the icons object. TearDown
 * lets go of the icons, the cache and the global application pointer. The static helpers read the
 * widget behind a folder view, so tests can compare what is shown with what the cache holds.
 */
#pragma once
// A profile with nested folders in two stores, its folder cache (folders) built, and the
// client's icon library registered and loaded (gOutlookIcons), for the folder tree and picker.
#include <QDir>
#include <QImage>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

#include "controls/OutlookFolderView.h"
#include "controls/clsOutlookIcons.h"
#include "core/modGlobals.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/outlook/ui/ClientIconLibrary.h"
#include "platform/registry/Registry.h"
#include "platform/win/Win32Gdi.h"
#include "store/clsFolderCache.h"
#include "testing/LogCapture.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

class FolderPickerFixture : public ::testing::Test
{
protected:
    // Once the escapes are resolved the value starts with two backslashes, so path("Inbox") gives
    // \\Personal Folders\Inbox.
    static constexpr const char* kRoot = "\\\\Personal Folders";

    void SetUp() override
    {
        Err::Clear();
        gOutlook = profile.application();
        for (const char* path : {"Inbox\\Projects\\2007", "Inbox\\Projects\\2008", "Inbox\\Reports",
                                 "Sent Items\\Reports", "Inbox\\Clients"})
            profile.folder(QString::fromLatin1(path));
        profile.addStore("Archive");
        profile.folder("\\\\Archive\\Projects");
        folders = std::make_unique<clsFolderCache>();
        // A failed ASSERT leaves SetUp at this point and the test body is skipped, but TearDown
        // still runs; it copes because resetting an empty pointer does nothing.
        ASSERT_TRUE(folders->OpenDatabase(home.path("Rules.mdb"), true));
        // Has to come after the folders are made, so that they are in the namespace when it is
        // read.
        folders->BuildFolderCache(profile.ns());

        QDir().mkpath(home.path("client"));
        ASSERT_TRUE(Win::WriteIconLibrary(home.path("client/OUTLLIBR.dll"), Outlook::ClientIconLibrary()));
        // The id links two registry keys: the program name leads to the id, and the id's
        // LocalServer32 leads to a path in the directory that holds the icon library.
        const QString id = QStringLiteral("{0F0F0F0F-1111-2222-3333-444444444444}");
        Registry::WriteString(Registry::HKEY_LOCAL_MACHINE, "Software\\Classes\\outlook.application\\CLSID", {}, id);
        Registry::WriteString(Registry::HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\" + id + "\\LocalServer32", {},
                              home.path("client/mailhost"));
        // Created last, when the library file and the registry entries are both in place.
        gOutlookIcons = std::make_unique<clsOutlookIcons>();
    }

    void TearDown() override
    {
        gOutlookIcons.reset();
        folders.reset();
        // The global points into profile, which is destroyed after TearDown, so it must not keep
        // its value.
        gOutlook = nullptr;
    }

    static QString path(const QString& below) { return QString::fromLatin1(kRoot) + u'\\' + below; }

    // Runs a statement on the cache's file over a connection of its own.
    void Exec(const QString& sql, const QVariantList& values = {})
    {
        Jet::Connection connection;
        // A failed ASSERT here ends only Exec; the calling test goes on, with the failure
        // recorded.
        ASSERT_TRUE(connection.Open(home.path("Rules.mdb")));
        connection.Execute(sql, values);
        ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
    }

    static QTreeWidget* TreeOf(const OutlookFolderView& view)
    {
        // Null once the view has dropped its tree. Outline then gives an empty list and Current
        // gives null.
        return view.Tree() ? qobject_cast<QTreeWidget*>(Win::WidgetFromHandle(view.Tree()->hWnd())) : nullptr;
    }
    // The items as "name" lines, children indented by two spaces per level.
    static QStringList Outline(const OutlookFolderView& view)
    {
        QStringList lines;
        // A std::function because the lambda calls itself by name. Each item comes before its
        // children; one at depth 2 gets four spaces.
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
            lines << QString(depth * 2, u' ') + item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        if (QTreeWidget* tree = TreeOf(view))
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                walk(tree->topLevelItem(i), 0);
        return lines;
    }
    static QTreeWidgetItem* Current(const OutlookFolderView& view)
    {
        return TreeOf(view) ? TreeOf(view)->currentItem() : nullptr;
    }

    // Declared first and therefore destroyed last, after the members that work with files under
    // it.
    TempHome home;
    TestProfile profile;
    LogCapture log;
    std::unique_ptr<clsFolderCache> folders;
};
