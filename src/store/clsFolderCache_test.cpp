/*
 * Runs a folder cache against a made-up mail profile and compares the table it keeps with the
 * profile's own folders. A test usually shapes the profile, builds the cache, then reads the table
 * back through rows() or looks folders up by name or path. What a build stored stays as it was
 * until the next build or a NewFolder call, so the order of change, build and check matters.
 * Options and input prompts are answered by functions the test plugs in. A failing call is
 * expected to give an empty result and a log line, which is why many tests end by checking that no
 * error is pending.
 */
#include "store/FolderCacheFixture_test.h"

namespace {

// Checks one full build row by row, then builds again with public folders switched on to see what
// that adds.
TEST_F(FolderCacheTest, BuildNumbersStoresThenTheirFoldersWithIconsAndPaths)
{
    cache.BuildFolderCache(profile.ns());
    const QList<Row> all = rows();
    ASSERT_FALSE(all.isEmpty());

    const QString defaultID = profile.inbox()->StoreID();
    EXPECT_EQ(cache.DefaultStoreID(), defaultID);
    EXPECT_EQ(cache.DefaultStoreRootPath(), "\\\\Personal Folders");
    EXPECT_EQ(cache.CachedFolderCount(), all.size());

    // The first store row is 1 and its folders follow; every row's path is its folder's own
    // FolderPath, and is its parent row's path plus its name.
    EXPECT_EQ(all[0].id, 1);
    // Parent 0 marks a store's top folder; IDs start at 1, so no row can be mistaken for that
    // parent.
    EXPECT_EQ(all[0].parent, 0);
    EXPECT_EQ(all[0].name, "Personal Folders");
    EXPECT_EQ(all[0].path, "\\\\Personal Folders");
    // Filled while the rows are walked, so at any point byId holds only the rows numbered before
    // the current one.
    QHash<int32_t, Row> byId;
    QHash<QString, Row> byPath;
    for (const Row& r : all) {
        byId.insert(r.id, r);
        byPath.insert(r.path, r);
        if (r.parent == 0) {
            EXPECT_EQ(r.path, "\\\\" + r.name);
        } else {
            // A parent must be numbered before its children, or it is not in byId yet. Stopping
            // here also keeps byId[] from adding a blank row for a missing parent and comparing
            // against that.
            ASSERT_TRUE(byId.contains(r.parent)) << r.path.toStdString();
            EXPECT_EQ(r.path, byId[r.parent].path + "\\" + r.name);
            EXPECT_EQ(r.storeID, byId[r.parent].storeID);
        }
        // The stored path has to lead the client back to the same folder, including names with a
        // quote, a percent sign or brackets.
        EXPECT_EQ(pathOf(cache.OpenMappedFolder(r.path)), r.path);
    }
    // IDs run without gaps: the Archive store row comes right after the last default-store row.
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].id, i + 1);
    const Row archiveRow = byPath.value("\\\\Archive");
    EXPECT_EQ(archiveRow.parent, 0);
    // IDs start at 1 and list indexes at 0, so the row before Archive is at id - 2: were Archive
    // row 20, it would sit at index 19 and its predecessor at index 18.
    EXPECT_EQ(all[archiveRow.id - 2].storeID, defaultID);
    EXPECT_EQ(archiveRow.storeID, archive->StoreID());

    // Only the default store's special folders have icons of their own: its Inbox has 58 and its
    // Deleted Items 61, while the folders of the same names in Archive get 55 like other mail
    // folders. Elsewhere the kind of folder decides, so Dates shares 0 with Calendar and People
    // shares 1 with Contacts. The default store's top folder has 56, another store's 57.
    const struct
    {
        const char* path;
        int32_t icon;
    } icons[] = {
        {"\\\\Personal Folders", 56},
        {"\\\\Personal Folders\\Calendar", 0},
        {"\\\\Personal Folders\\Contacts", 1},
        {"\\\\Personal Folders\\Deleted Items", 61},
        {"\\\\Personal Folders\\Drafts", 62},
        {"\\\\Personal Folders\\Inbox", 58},
        {"\\\\Personal Folders\\Journal", 50},
        {"\\\\Personal Folders\\Junk E-mail", 67},
        {"\\\\Personal Folders\\Notes", 52},
        {"\\\\Personal Folders\\Outbox", 59},
        {"\\\\Personal Folders\\Sent Items", 60},
        {"\\\\Personal Folders\\Tasks", 53},
        {"\\\\Personal Folders\\Inbox\\Projects\\2007", 55},
        {"\\\\Personal Folders\\Inbox\\O'Brien", 55},
        {"\\\\Personal Folders\\Inbox\\100% [done]_x", 55},
        {"\\\\Archive", 57},
        {"\\\\Archive\\Inbox", 55},
        {"\\\\Archive\\Deleted Items", 55},
        {"\\\\Archive\\2006\\Q1", 55},
        {"\\\\Archive\\Dates", 0},
        {"\\\\Archive\\People", 1},
    };
    // The path is put in the trace because a failed icon comparison would otherwise show two bare
    // numbers.
    for (const auto& c : icons) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(byPath.contains(c.path));
        EXPECT_EQ(byPath[c.path].icon, c.icon);
    }

    // Public folders are left out unless the option says to cache them.
    EXPECT_FALSE(byPath.contains("\\\\Public Folders"));
    EXPECT_TRUE(logged("FolderCache->BuildFolderCache: Skipping public folder: Public Folders"));
    EXPECT_TRUE(logged("FolderCache->BuildFolderCache:  Cache build complete"));
    EXPECT_FALSE(Err::Failed());

    QStringList asked;
    WiredFake<FakeCoreHooks> core;
    // Answers true to whatever boolean option is asked for and notes its name. The check on def
    // makes sure the cache itself asks with false, so public folders stay out when the option was
    // never set.
    core->ReadBooleanOptionFn = [&](const QString& section, const QString& name, bool def) {
        asked << section + "/" + name;
        EXPECT_FALSE(def);
        return true;
    };
    cache.BuildFolderCache(profile.ns());
    EXPECT_TRUE(asked.contains("Exchange/Enable Public Folder Cache"));
    const QList<Row> again = rows();
    ASSERT_EQ(again.size(), all.size() + 3);  // the store row, its Deleted Items and Notices
    // The public store comes after the others, so the earlier rows keep their places and its top
    // folder is at index all.size().
    EXPECT_EQ(again[all.size()].path, "\\\\Public Folders");
    EXPECT_EQ(again[all.size()].icon, 57);
    EXPECT_EQ(again.last().path, "\\\\Public Folders\\Notices");
}

// A rebuild writes only the rows that changed: none over an unchanged tree, and after a rename
// (in case only), a deletion and a new folder the table holds exactly what a build into an empty
// table gives. Triggers count the writes.
TEST_F(FolderCacheTest, RebuildWritesOnlyWhatChangedAndEndsAsAFreshBuild)
{
    cache.BuildFolderCache(profile.ns());
    const QList<Row> first = rows();
    // A nearly empty table would make the count of zero writes below prove very little.
    ASSERT_GT(first.size(), 20);
    // Works on the cache's file through a connection of its own. A failed ASSERT inside the lambda
    // leaves only the lambda, not the test.
    auto sql = [&](const char* statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << statement;
        sqlite3_close(db);
    };
    // The triggers are stored in the database file, so they also fire for the cache's own
    // connection. SQLite runs an update trigger even when the new values equal the old ones, so a
    // needless rewrite of a row is counted too.
    sql("CREATE TABLE Writes (n INTEGER);"
        "CREATE TRIGGER wi AFTER INSERT ON FolderCache BEGIN INSERT INTO Writes VALUES (1); END;"
        "CREATE TRIGGER wu AFTER UPDATE ON FolderCache BEGIN INSERT INTO Writes VALUES (1); END;"
        "CREATE TRIGGER wd AFTER DELETE ON FolderCache BEGIN INSERT INTO Writes VALUES (1); END;");
    // A failed query gives -1, which cannot pass for the expected zero.
    auto writes = [&] {
        Jet::RecordsetPtr rs = cache.GetRS("SELECT COUNT(*) FROM Writes");
        return rs ? rs->Value(0).toInt() : -1;
    };

    // Same tree, same table: the build has to compare each row with what is stored before it
    // writes.
    cache.BuildFolderCache(profile.ns());
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(rows(), first);

    profile.folder("Inbox\\Reports")->SetName("REPORTS");
    profile.folder("Inbox\\O'Brien")->Delete();
    profile.folder("Inbox\\Projects\\New");
    cache.BuildFolderCache(profile.ns());
    EXPECT_GT(writes(), 0);
    // The yardstick is a second cache that builds the same changed tree into a new file, with no
    // earlier rows to reuse.
    clsFolderCache fresh;
    ASSERT_TRUE(fresh.OpenDatabase(home.path("Fresh.mdb"), true));
    fresh.BuildFolderCache(profile.ns());
    EXPECT_EQ(rows(), rows(fresh));
    // Without this, two builds that both missed the changes would agree with each other and pass.
    EXPECT_NE(rows(), first);
    EXPECT_FALSE(Err::Failed());
}

// A store with nothing below its top folder is skipped, and the store after it must still be
// cached and numbered without a gap.
TEST_F(FolderCacheTest, StoreWithoutSubfoldersGetsNoRowAndTheNextStoreGoesOn)
{
    // A store file whose only folder is its top folder, as a file made elsewhere may be.
    const QString file = profile.addStore("Empty")->GetStore()->FilePath();
    // The store is taken out of the profile before its file is edited directly, and added again
    // afterwards so that the client reads the edited file.
    profile.ns()->RemoveStore(profile.ns()->Folders()->Item("Empty"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    // The top folder is the row whose parent_id is 0, so this leaves it alone in the file.
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM folders WHERE parent_id <> 0", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    profile.ns()->AddStore(file);
    ASSERT_FALSE(Err::Failed()) << Err::Description().toStdString();
    profile.folder("\\\\Empty");
    profile.addStore("Last");

    cache.BuildFolderCache(profile.ns());
    const QList<Row> all = rows();
    QStringList storeRows;
    for (const Row& r : all)
        if (r.parent == 0)
            storeRows << r.name;
    // Empty was added between Archive and Last, so its absence here shows that the build stepped
    // over it rather than stopping at it.
    EXPECT_EQ(storeRows, (QStringList{"Personal Folders", "Archive", "Last"}));
    EXPECT_TRUE(logged("FolderCache->BuildFolderCache: No folders to process(-1)"));
    EXPECT_EQ(all.last().path, "\\\\Last\\Deleted Items");
    // The last ID equals the number of rows, so the skipped store used up no ID.
    EXPECT_EQ(all.last().id, all.size());
}

// One folder that cannot be stored must cost only its own part of the tree, not the rest of the
// build.
TEST_F(FolderCacheTest, FolderWhosePathDoesNotFitIsLeftOutAndTheBuildGoesOn)
{
    const QString longName(240, QChar('L'));
    profile.folder("Inbox\\" + longName + "\\Below");
    profile.folder("Inbox\\Zulu");
    cache.BuildFolderCache(profile.ns());
    QStringList paths;
    for (const Row& r : rows())
        paths << r.path;
    EXPECT_FALSE(paths.contains("\\\\Personal Folders\\Inbox\\" + longName));
    // Zulu is a sibling made after the long folder and Archive is a later store, so the build went
    // on both within the folder and beyond the store.
    EXPECT_TRUE(paths.contains("\\\\Personal Folders\\Inbox\\Zulu"));
    EXPECT_TRUE(paths.contains("\\\\Archive\\2006\\Q1"));
    EXPECT_EQ(pathOf(cache.FindFolder("Zulu")), "\\\\Personal Folders\\Inbox\\Zulu");
    EXPECT_FALSE(Err::Failed());
}

// The running count belongs to the cache object and is not reset by a build.
TEST_F(FolderCacheTest, StatusCountKeepsRisingAcrossBuilds)
{
    QLabel label;
    cache.setStatusTextBox(&label);
    cache.BuildFolderCache(profile.ns());
    EXPECT_TRUE(label.text().isEmpty());  // the status switch is off

    cache.setShowStatus(true);
    cache.BuildFolderCache(profile.ns());
    const int32_t perBuild = cache.CachedFolderCount();
    // The first build counted although it showed nothing. With 30 folders, the silent build
    // reaches 30, this one ends at 60 and the next at 90.
    EXPECT_EQ(label.text(), QString("Analysing folders: %1").arg(2 * perBuild));
    cache.BuildFolderCache(profile.ns());
    EXPECT_EQ(label.text(), QString("Analysing folders: %1").arg(3 * perBuild));
}

// Covers the rows offered to the folder tree and the small lookups by ID and by name.
TEST_F(FolderCacheTest, TreeRowsAndSmallQueries)
{
    cache.BuildFolderCache(profile.ns());
    const QList<Row> all = rows();

    // The filter is plain text: a percent sign taken as a wildcard would match every name instead
    // of the one that contains it.
    Jet::RecordsetPtr rs = cache.GetTreeviewRS("%");
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Value("Name").toString(), "100% [done]_x");

    // An empty filter lets all names through, but without the second argument only the default
    // store's rows are returned.
    rs = cache.GetTreeviewRS("");
    ASSERT_TRUE(rs);
    QList<QPair<int32_t, QString>> order;
    for (; !rs->Eof(); rs->MoveNext()) {
        EXPECT_EQ(rs->Value("StoreID").toString(), cache.DefaultStoreID());
        order << qMakePair(rs->Value("Parent").toInt(), rs->Value("Name").toString().toLower());
    }
    // Pairs compare by parent first and then by name, so this asks for siblings together and in
    // alphabetical order, with case ignored by the lowering above.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    // With true as second argument the other stores are searched too, so the count is compared
    // with the whole table.
    rs = cache.GetTreeviewRS("e", true);
    ASSERT_TRUE(rs);
    int withE = 0;
    for (const Row& r : all)
        withE += r.name.contains('e', Qt::CaseInsensitive) ? 1 : 0;
    EXPECT_EQ(rs->RecordCount(), withE);

    // Gives 0 when there is no Inbox row; no row has that ID, so the checks below would then fail.
    const int32_t inboxID = [&] {
        for (const Row& r : all)
            if (r.path == "\\\\Personal Folders\\Inbox")
                return r.id;
        return 0;
    }();
    EXPECT_EQ(cache.SubfolderCount(inboxID), 4);
    EXPECT_EQ(cache.SubfolderCount(9999), 0);
    EXPECT_EQ(cache.GetPathByID(inboxID), "\\\\Personal Folders\\Inbox");
    EXPECT_EQ(cache.GetPathByID(9999), QString());
    // Names are matched whole and without regard to case, and the quote in the name must not break
    // the query. O% finds nothing because the percent sign stands for itself here as well.
    EXPECT_TRUE(cache.FolderExists("o'brien"));
    EXPECT_TRUE(cache.FolderExists("Q1"));
    EXPECT_FALSE(cache.FolderExists("O%"));
    EXPECT_FALSE(cache.IsMonitoredFolder("\\\\Personal Folders\\Inbox"));
    EXPECT_EQ(cache.GetLastID(), 0);  // the table numbers its own rows

    // A query that fails gives a null recordset and a log line, and the error is not left pending
    // for the caller.
    EXPECT_FALSE(cache.GetRS("SELECT * FROM NoSuchTable"));
    EXPECT_TRUE(loggedStartingWith("FolderCache->GetRS: "));
    EXPECT_FALSE(Err::Failed());
}

// Without a parent the folder goes below the default store's top folder; with one it goes exactly
// there.
TEST_F(FolderCacheTest, CreateFolderUnderTheDefaultStoresTopFolder)
{
    cache.BuildFolderCache(profile.ns());
    MAPIFolderPtr made = cache.CreateFolder("Junk Suspects");
    EXPECT_EQ(pathOf(made), "\\\\Personal Folders\\Junk Suspects");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->DefaultItemType(), olMailItem);
    // No parent was passed, so the cache had to look up the default one first.
    EXPECT_TRUE(logged("GetParentFolder initialising"));
    // The cache does not know it until the next build.
    EXPECT_FALSE(cache.FindFolder("Junk Suspects"));
    cache.BuildFolderCache(profile.ns());
    EXPECT_EQ(pathOf(cache.FindFolder("Junk Suspects")), "\\\\Personal Folders\\Junk Suspects");

    EXPECT_EQ(pathOf(cache.CreateFolder("Sub", profile.folder("\\\\Archive\\2006"))), "\\\\Archive\\2006\\Sub");
    // A new folder would normally take its parent's kind; CreateFolder has to ask for a mail
    // folder even below a calendar.
    EXPECT_EQ(pathOf(cache.CreateFolder("Calendar Mail", profile.defaultFolder(olFolderCalendar))),
              "\\\\Personal Folders\\Calendar\\Calendar Mail");
    EXPECT_EQ(profile.folder("Calendar\\Calendar Mail")->DefaultItemType(), olMailItem);

    // A duplicate name is an ordinary failure: null result, log line, nothing pending.
    EXPECT_FALSE(cache.CreateFolder("Junk Suspects"));  // the name is taken
    EXPECT_TRUE(loggedStartingWith("CreateFolder: "));
    EXPECT_FALSE(Err::Failed());
}

// Looking up the default parent must survive a client that has gone away, by turning to the one
// that is still running.
TEST_F(FolderCacheTest, DefaultParentIsFoundAgainThroughTheRunningClient)
{
    // A second reference to the client that stops answering (error 462).
    ApplicationPtr stale = Application::Open("Test");
    ASSERT_TRUE(stale);
    stale->SimulateDisconnect();
    // From here the program's client is the dead one, so the first attempt at the default parent
    // has to fail.
    gOutlook = stale.get();
    WiredFake<FakeStoreHooks> store;
    MAPIFolderPtr made = cache.CreateFolder("After Reconnect");
    EXPECT_EQ(pathOf(made), "\\\\Personal Folders\\After Reconnect");
    // The cache goes on with the running client and tells the host, which owns the program's.
    EXPECT_EQ(cache.client(), Application::GetRunning());
    // Comparing the whole list also shows that the host was told once and not again for the same
    // client.
    EXPECT_EQ(store->replacedClients, QList<Application*>{Application::GetRunning()});
    EXPECT_FALSE(Err::Failed());
}

// No build comes first, so the levels have to be found through the client and not in the table.
TEST_F(FolderCacheTest, CreateMappedFolderMakesEveryMissingLevel)
{
    MAPIFolderPtr f = cache.CreateMappedFolder("\\\\Archive\\Plans\\2008", olAppointmentItem);
    EXPECT_EQ(pathOf(f), "\\\\Archive\\Plans\\2008");
    // The item type applies to each level that had to be made, not just to the last one.
    EXPECT_EQ(profile.folder("\\\\Archive\\Plans")->DefaultItemType(), olAppointmentItem);
    EXPECT_EQ(profile.folder("\\\\Archive\\Plans\\2008")->DefaultItemType(), olAppointmentItem);
    EXPECT_TRUE(logged("CreateMappedFolder: \\\\Archive\\Plans"));
    EXPECT_TRUE(logged("CreateMappedFolder: \\\\Archive\\Plans\\2008"));

    // An existing level is kept whatever its kind; only the missing one below is made.
    f = cache.CreateMappedFolder("\\\\Archive\\2006\\Meetings", olAppointmentItem);
    EXPECT_EQ(pathOf(f), "\\\\Archive\\2006\\Meetings");
    EXPECT_EQ(profile.folder("\\\\Archive\\2006")->DefaultItemType(), olMailItem);
    EXPECT_EQ(f->DefaultItemType(), olAppointmentItem);
    // A trailing backslash does not count as an empty level, and a path that names only a store
    // gives its top folder.
    EXPECT_EQ(pathOf(cache.CreateMappedFolder("\\\\Archive\\2006\\Meetings\\")), "\\\\Archive\\2006\\Meetings");
    EXPECT_EQ(pathOf(cache.CreateMappedFolder("\\\\Archive")), "\\\\Archive");

    // Kinds that have no folder type of their own fall back: posts and the unknown value 42 give a
    // mail folder, a distribution list gives a contact folder.
    const struct
    {
        int32_t itemType;
        int32_t made;
    } kinds[] = {
        {olMailItem, olMailItem},           {olAppointmentItem, olAppointmentItem},
        {olContactItem, olContactItem},     {olTaskItem, olTaskItem},
        {olJournalItem, olJournalItem},     {olNoteItem, olNoteItem},
        {olPostItem, olMailItem},           {olDistributionListItem, olContactItem},
        {42, olMailItem},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.itemType);
        f = cache.CreateMappedFolder(QString("\\\\Archive\\Kinds\\K%1").arg(k.itemType), k.itemType);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->DefaultItemType(), k.made);
    }

    // Stores are never made; an empty level cannot be made.
    EXPECT_FALSE(cache.CreateMappedFolder("\\\\Nowhere\\A\\B"));
    EXPECT_FALSE(profile.ns()->Folders()->Item("Nowhere"));
    // The lookup above went straight to the client, not through the cache. An error it left
    // pending would be blamed on the cache by the last check.
    Err::Clear();
    EXPECT_TRUE(loggedStartingWith("CreateMappedFolder (Nowhere): "));
    // The doubled backslash puts a nameless level between Archive and Empty.
    EXPECT_FALSE(cache.CreateMappedFolder("\\\\Archive\\\\Empty"));
    EXPECT_TRUE(loggedStartingWith("CreateMappedFolder: A folder needs a name"));
    EXPECT_FALSE(cache.CreateMappedFolder("\\\\"));
    EXPECT_FALSE(Err::Failed());
}

// An empty ID, another store's ID and one that is no ID at all lead to the same folder, so the
// argument does not affect the result.
TEST_F(FolderCacheTest, JunkFolderIsTheDefaultStoresWhateverTheStoreID)
{
    for (const QString& id : {QString(), archive->StoreID(), QString("garbage'")})
        EXPECT_EQ(pathOf(cache.GetJunkFolder(id)), "\\\\Personal Folders\\Junk E-mail");
    // With no client there is nothing to ask, and the call must log that and return null instead
    // of failing outwards.
    gOutlook = nullptr;
    EXPECT_FALSE(cache.GetJunkFolder());
    EXPECT_TRUE(loggedStartingWith("FolderCache->GetJunkFolder: "));
    EXPECT_FALSE(Err::Failed());
}

// Follows NewFolder through cancel, empty name, success and refusal, checking client, table and
// signal together.
TEST_F(FolderCacheTest, NewFolderAddsItsRowUnderTheParentsRow)
{
    cache.BuildFolderCache(profile.ns());
    QSignalSpy changed(&cache, &clsFolderCache::FoldersChanged);
    QStringList prompts;
    QStringList answers;  // answered in turn, then `answer` every time
    // This text is the reply that means the user cancelled. It differs from an empty reply, which
    // brings up the prompt again.
    QString answer = "#Ost#Cancel#";
    WiredFake<FakeStoreHooks> store;
    store->GetInputFn = [&](const QString& prompt, const QString& value, const QString& title) {
        prompts << prompt + "|" + value + "|" + title;
        return answers.isEmpty() ? answer : answers.takeFirst();
    };

    const int32_t before = cache.CachedFolderCount();
    EXPECT_EQ(cache.NewFolder("\\\\Personal Folders\\Inbox\\O'Brien"), QString());
    EXPECT_EQ(prompts, QStringList{"Enter folder name||Create new folder"});
    {
        // An empty name is refused with a message and asked for again; then cancelled.
        DialogAnswerer boxes;
        boxes.messageBox(vbOK).titled("Create new folder").containing("Enter a name");
        // The first prompt takes the empty name from this list; the list is then used up, so the
        // second prompt gets the cancel text.
        answers = {""};
        EXPECT_EQ(cache.NewFolder("\\\\Personal Folders\\Inbox\\O'Brien"), QString());
        boxes.verify();
    }
    // A cancelled prompt must leave no trace: no folder in the client, no row, no signal.
    EXPECT_EQ(profile.folder("Inbox\\O'Brien")->Folders()->Count(), 0);
    EXPECT_EQ(cache.CachedFolderCount(), before);
    EXPECT_EQ(changed.count(), 0);

    answer = "Letters";
    EXPECT_EQ(cache.NewFolder("\\\\Personal Folders\\Inbox\\O'Brien"), "\\\\Personal Folders\\Inbox\\O'Brien\\Letters");
    EXPECT_EQ(changed.count(), 1);
    const QList<Row> all = rows();
    const Row added = all.last();
    // The new row goes to the end with the next free ID instead of next to its siblings, so one
    // added folder does not renumber the table.
    EXPECT_EQ(added.id, before + 1);
    EXPECT_EQ(added.path, "\\\\Personal Folders\\Inbox\\O'Brien\\Letters");
    EXPECT_EQ(added.name, "Letters");
    const Row parent = *std::find_if(all.begin(), all.end(), [](const Row& r) { return r.name == "O'Brien"; });
    EXPECT_EQ(added.parent, parent.id);
    // Icon and store are taken over from the parent's row.
    EXPECT_EQ(added.icon, parent.icon);
    EXPECT_EQ(added.storeID, parent.storeID);
    EXPECT_EQ(pathOf(cache.FindFolder("Letters")), added.path);

    // The folder kind follows the parent's.
    EXPECT_EQ(cache.NewFolder("\\\\Archive\\Dates"), "\\\\Archive\\Dates\\Letters");
    EXPECT_EQ(profile.folder("\\\\Archive\\Dates\\Letters")->DefaultItemType(), olAppointmentItem);

    // A parent the client does not have, and a name the client refuses.
    EXPECT_EQ(cache.NewFolder("\\\\Personal Folders\\Nowhere"), QString());
    EXPECT_TRUE(logged("FolderCache->NewFolder: parent folder not found (\\\\Personal Folders\\Nowhere)"));
    // Letters already exists there from the first call, so the client refuses it.
    EXPECT_EQ(cache.NewFolder("\\\\Personal Folders\\Inbox\\O'Brien"), QString());
    EXPECT_TRUE(loggedStartingWith("FolderCache->NewFolder: "));
    // Only the two folders that were really made sent the signal.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(Err::Failed());
}

// The folder is made in the client first. When no parent row can be found for it, a full build
// brings both into the table.
TEST_F(FolderCacheTest, NewFolderRebuildsWhenTheParentHasNoRow)
{
    WiredFake<FakeStoreHooks> store;
    store->GetInputFn = [](const QString&, const QString&, const QString&) { return QString("Made"); };
    ASSERT_EQ(cache.CachedFolderCount(), 0);
    QSignalSpy changed(&cache, &clsFolderCache::FoldersChanged);
    EXPECT_EQ(cache.NewFolder("\\\\Archive\\2006"), "\\\\Archive\\2006\\Made");
    EXPECT_TRUE(logged("FolderCache->NewFolder: folder cache corrupt, rebuilding"));
    // The rebuild and the new folder together announce themselves once.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_GT(cache.CachedFolderCount(), 10);
    EXPECT_EQ(pathOf(cache.FindFolder("\\\\Archive\\2006\\Made")), "\\\\Archive\\2006\\Made");
}

// The cache shares its file with compaction, so it has to let go of it fully on request and come
// back without being told.
TEST_F(FolderCacheTest, OwnConnectionOpensOnceClosesForCompactionAndReopens)
{
    // Opening the same file again answers false and keeps the connection.
    EXPECT_FALSE(cache.OpenDatabase(dbPath(), true));
    EXPECT_TRUE(cache.IsOpen());

    cache.BuildFolderCache(profile.ns());
    const int32_t count = cache.CachedFolderCount();
    ASSERT_GT(count, 0);

    // The rules database compacts the file only when no other connection holds it.
    const QString compacted = home.path("Compacted.mdb");
    // Refused because the cache still holds its connection; the error this leaves is cleared so
    // that it does not affect later checks.
    EXPECT_FALSE(Jet::Connection::CompactDatabase(dbPath(), compacted));
    Err::Clear();
    cache.CloseDatabase();
    EXPECT_FALSE(cache.IsOpen());
    EXPECT_EQ(Jet::Connection::OpenConnectionCount(dbPath()), 0);
    EXPECT_TRUE(Jet::Connection::CompactDatabase(dbPath(), compacted)) << Err::Description().toStdString();

    // The next query reopens the connection by itself.
    EXPECT_EQ(cache.CachedFolderCount(), count);
    EXPECT_TRUE(cache.IsOpen());
    EXPECT_EQ(pathOf(cache.FindFolder("Projects")), "\\\\Personal Folders\\Inbox\\Projects");

    // The compacted copy keeps the table, its key and its rows.
    clsFolderCache onCopy;
    ASSERT_TRUE(onCopy.OpenDatabase(compacted));
    EXPECT_EQ(onCopy.CachedFolderCount(), count);
}

// Reads the table's layout through a separate connection, then checks when OpenDatabase makes a
// file or a table.
TEST_F(FolderCacheTest, TableIsMadeWithItsColumnsInOrder)
{
    Jet::Connection conn;
    ASSERT_TRUE(conn.Open(dbPath()));
    Jet::Catalog catalog;
    ASSERT_TRUE(catalog.SetActiveConnection(conn));
    std::optional<Jet::Table> table = catalog.FindTable("FolderCache");
    ASSERT_TRUE(table);
    QStringList names;
    for (const Jet::Column& c : table->Columns()) {
        names << c.Name;
        // Check is the one column that may be null; a row that lacks any other value cannot be
        // stored.
        EXPECT_EQ(c.Nullable, c.Name == "Check") << c.Name.toStdString();
    }
    EXPECT_EQ(names, (QStringList{"ID", "StoreID", "EntryID", "Parent", "Name", "Path", "Icon", "Check"}));
    EXPECT_EQ(table->FindColumn("StoreID")->Type, Jet::DataType::Memo);
    EXPECT_EQ(table->FindColumn("Name")->DefinedSize, 255);
    std::optional<Jet::Key> key = table->FindKey("PK_ID");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->Type, Jet::KeyType::Primary);
    EXPECT_EQ(key->Columns, QStringList{"ID"});

    // A missing file is made only when asked; an existing database without the table gets it.
    clsFolderCache other;
    // Without the second argument a missing file is a plain false and nothing is created on disk.
    EXPECT_FALSE(other.OpenDatabase(home.path("Missing.mdb")));
    EXPECT_FALSE(QFile::exists(home.path("Missing.mdb")));
    ASSERT_TRUE(Jet::Connection::CreateDatabase(home.path("Bare.mdb")));
    EXPECT_TRUE(other.OpenDatabase(home.path("Bare.mdb")));
    EXPECT_EQ(other.CachedFolderCount(), 0);
    EXPECT_FALSE(Err::Failed());
}

// A file that is no database must neither be used nor overwritten.
TEST_F(FolderCacheTest, DamagedFileLeavesTheCacheClosedAndEveryLookupEmpty)
{
    const QString bad = home.path("Damaged.mdb");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a database");
    file.close();
    clsFolderCache other;
    EXPECT_FALSE(other.OpenDatabase(bad));
    EXPECT_TRUE(loggedStartingWith("FolderCache->OpenDatabase: "));
    EXPECT_FALSE(other.FindFolder("Inbox"));
    EXPECT_EQ(other.CachedFolderCount(), 0);
    // The build has nowhere to write and must end quietly; the bytes read back below show that it
    // did not replace the file.
    other.BuildFolderCache(profile.ns());
    EXPECT_EQ(other.CachedFolderCount(), 0);
    QFile check(bad);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("this is not a database"));
    EXPECT_FALSE(Err::Failed());
}

}  // namespace
