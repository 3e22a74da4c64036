#pragma once
// The fixture of the folder cache's tests: a profile of three stores, and a cache over a rules file.
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/modGlobals.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/store/Store.h"
#include "store/clsFolderCache.h"
#include "testing/FakeCoreHooks.h"
#include "testing/DialogAnswerer.h"
#include "testing/FakeStoreHooks.h"
#include "testing/LogCapture.h"
#include "testing/QtPrinters.h"
#include "testing/ScopedHooks.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

using namespace Outlook;

// A row of the table FolderCache.
struct Row
{
    int32_t id = 0;
    int32_t parent = 0;
    QString name;
    QString path;
    int32_t icon = 0;
    QString storeID;
    bool operator==(const Row&) const = default;
};

// A profile with three stores: the default "Personal Folders" with its default folders and some
// nested ones (names with quotes and LIKE wildcards among them), "Archive" with folders of several
// kinds (and an Inbox of its own), and "Public Folders", which the build leaves out by default.
class FolderCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Err::Clear();
        ASSERT_TRUE(profile.app());
        m_savedOutlook = gOutlook;
        gOutlook = profile.application();
        profile.folder("Inbox\\Projects\\2007");
        profile.folder("Inbox\\O'Brien");
        profile.folder("Inbox\\100% [done]_x");
        profile.folder("Inbox\\Reports");
        profile.folder("Sent Items\\Reports");
        archive = profile.addStore("Archive");
        profile.folder("\\\\Archive\\Inbox");
        profile.folder("\\\\Archive\\2006\\Q1");
        archive->Folders()->Add("Dates", olFolderCalendar);
        archive->Folders()->Add("People", olFolderContacts);
        profile.addStore("Public Folders");
        profile.folder("\\\\Public Folders\\Notices");
        ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
        ASSERT_TRUE(cache.OpenDatabase(dbPath(), true));
    }

    void TearDown() override
    {
        gOutlook = m_savedOutlook;
    }

    QString dbPath() const { return home.path("Rules.mdb"); }

    QList<Row> rows(clsFolderCache& c)
    {
        QList<Row> out;
        Jet::RecordsetPtr rs = c.GetRS("SELECT * FROM FolderCache ORDER BY ID");
        if (!rs)
            return out;
        for (; !rs->Eof(); rs->MoveNext())
            out << Row{rs->Value("ID").toInt(),      rs->Value("Parent").toInt(), rs->Value("Name").toString(),
                       rs->Value("Path").toString(), rs->Value("Icon").toInt(),   rs->Value("StoreID").toString()};
        return out;
    }
    QList<Row> rows() { return rows(cache); }

    static QString pathOf(const MAPIFolderPtr& f) { return f ? f->FolderPath() : QString("(none)"); }

    bool logged(const QString& line) const { return log.lines().contains(line); }
    bool loggedStartingWith(const QString& start) const
    {
        for (const QString& l : log.lines())
            if (l.startsWith(start))
                return true;
        return false;
    }

    TempHome home;
    TestProfile profile;
    LogCapture log{5};
    clsFolderCache cache;
    MAPIFolderPtr archive;

private:
    Outlook::Application* m_savedOutlook = nullptr;
};
