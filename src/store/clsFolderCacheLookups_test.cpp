// Folder look-ups of the cache: by path through the client, and by path or name through its table.
#include "store/FolderCacheFixture_test.h"

namespace {

TEST_F(FolderCacheTest, OpenMappedFolderWalksTheClient)
{
    const struct
    {
        const char* path;
        const char* expected;  // null: no folder
    } cases[] = {
        {"\\\\Personal Folders\\Inbox\\Projects", "\\\\Personal Folders\\Inbox\\Projects"},
        {"\\\\Personal Folders\\Inbox\\Projects\\\\\\", "\\\\Personal Folders\\Inbox\\Projects"},
        {"\\\\\\\\Personal Folders\\Inbox", "\\\\Personal Folders\\Inbox"},
        {"\\\\personal folders\\INBOX\\o'brien", "\\\\Personal Folders\\Inbox\\O'Brien"},
        {"\\\\Archive", "\\\\Archive"},
        {"\\\\Personal Folders\\Nowhere\\Projects", nullptr},
        {"\\\\Personal Folders\\Inbox\\\\Projects", nullptr},
        {"\\\\No Such Store\\Inbox", nullptr},
        {"\\\\", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const MAPIFolderPtr f = cache.OpenMappedFolder(c.path);
        EXPECT_EQ(pathOf(f), c.expected ? QString(c.expected) : QString("(none)"));
        EXPECT_FALSE(Err::Failed());
    }
    EXPECT_TRUE(logged("Retrieved folder: Personal Folders\\Inbox\\Projects"));
    EXPECT_TRUE(loggedStartingWith("OpenMappedFolder: "));
    // The caller's own pending error is left as it was.
    Err::Raise(1234, "caller's");
    EXPECT_FALSE(cache.OpenMappedFolder("\\\\Personal Folders\\Nowhere"));
    EXPECT_EQ(Err::Number(), 1234);
    Err::Clear();
}

TEST_F(FolderCacheTest, AFolderOpenedOnceIsOpenedAgainOnlyWhileTheFoldersStayAsTheyWere)
{
    const QString projects = "\\\\Personal Folders\\Inbox\\Projects";
    const QString plans = "\\\\Personal Folders\\Inbox\\Plans";
    const MAPIFolderPtr first = cache.OpenMappedFolder(projects);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->FolderPath(), projects);
    const QString id = first->EntryID();
    const MAPIFolderPtr again = cache.OpenMappedFolder(projects);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->EntryID(), id);
    EXPECT_NE(again, first);  // every lookup gets an object of its own
    EXPECT_EQ(log.lines().count("Retrieved folder: Personal Folders\\Inbox\\Projects"), 2);

    // Renamed: the old path finds nothing, the new one the folder, and a folder made under the old
    // name is the one found by it.
    first->SetName("Plans");
    EXPECT_EQ(first->FolderPath(), plans);
    EXPECT_FALSE(cache.OpenMappedFolder(projects));
    EXPECT_EQ(cache.OpenMappedFolder(plans)->EntryID(), id);
    const MAPIFolderPtr made = profile.folder("Inbox\\Projects");
    EXPECT_EQ(cache.OpenMappedFolder(projects)->EntryID(), made->EntryID());
    // Moved into Deleted Items.
    EXPECT_EQ(made->FolderPath(), projects);
    made->Delete();
    EXPECT_EQ(made->FolderPath(), "\\\\Personal Folders\\Deleted Items\\Projects");
    EXPECT_FALSE(cache.OpenMappedFolder(projects));
    EXPECT_EQ(cache.OpenMappedFolder(made->FolderPath())->EntryID(), made->EntryID());

    // A store renamed, then removed.
    const MAPIFolderPtr q1 = cache.OpenMappedFolder("\\\\Archive\\2006\\Q1");
    ASSERT_TRUE(q1);
    EXPECT_EQ(q1->FolderPath(), "\\\\Archive\\2006\\Q1");
    archive->SetName("Old Archive");
    EXPECT_EQ(q1->FolderPath(), "\\\\Old Archive\\2006\\Q1");
    EXPECT_FALSE(cache.OpenMappedFolder("\\\\Archive\\2006\\Q1"));
    EXPECT_EQ(pathOf(cache.OpenMappedFolder("\\\\Old Archive\\2006\\Q1")), "\\\\Old Archive\\2006\\Q1");
    profile.ns()->RemoveStore(archive);
    EXPECT_FALSE(cache.OpenMappedFolder("\\\\Old Archive\\2006\\Q1"));
    EXPECT_FALSE(Err::Failed());

    // A client reference that stops answering opens nothing, and the failure is logged.
    const ApplicationPtr stale = Application::Open("Test");
    ASSERT_TRUE(stale);
    gOutlook = stale.get();
    ASSERT_TRUE(cache.OpenMappedFolder(plans));
    stale->SimulateDisconnect();
    const int before = log.lines().size();
    EXPECT_FALSE(cache.OpenMappedFolder(plans));
    const QStringList lines = log.lines().mid(before);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("OpenMappedFolder: ")) << lines[0].toStdString();
    EXPECT_FALSE(Err::Failed());
}

TEST_F(FolderCacheTest, OpenMappedFolderLogsWhereAMissingLevelStopsIt)
{
    const int before = log.lines().size();
    EXPECT_FALSE(cache.OpenMappedFolder("\\\\Personal Folders\\Inbox\\Missing\\Deeper"));
    const QStringList lines = log.lines().mid(before);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("OpenMappedFolder: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("(-2147221233)")) << lines[0].toStdString();

    const int mark = log.lines().size();
    EXPECT_FALSE(cache.OpenMappedFolder(""));
    EXPECT_EQ(log.lines().size(), mark);  // an empty path is not logged
}

TEST_F(FolderCacheTest, FindFolderByPathAndByName)
{
    cache.BuildFolderCache(profile.ns());
    const struct
    {
        const char* text;
        const char* expected;  // null: no folder
    } cases[] = {
        // Cached paths, also in another letter case or holding a quote or wildcards.
        {"\\\\Personal Folders\\Inbox\\Projects", "\\\\Personal Folders\\Inbox\\Projects"},
        {"\\\\PERSONAL FOLDERS\\inbox\\projects", "\\\\Personal Folders\\Inbox\\Projects"},
        {"\\\\Personal Folders\\Inbox\\O'Brien", "\\\\Personal Folders\\Inbox\\O'Brien"},
        {"\\\\Personal Folders\\Inbox\\100% [done]_x", "\\\\Personal Folders\\Inbox\\100% [done]_x"},
        {"\\\\Archive\\2006\\Q1", "\\\\Archive\\2006\\Q1"},
        // A path the cache does not hold falls back to its last element's name.
        {"\\\\Personal Folders\\Elsewhere\\Projects", "\\\\Personal Folders\\Inbox\\Projects"},
        {"\\\\Personal Folders\\Elsewhere\\Nothing", nullptr},
        // Bare names: one row; several narrowed to the default store; still several; none.
        {"Projects", "\\\\Personal Folders\\Inbox\\Projects"},
        {"o'brien", "\\\\Personal Folders\\Inbox\\O'Brien"},
        {"100% [done]_x", "\\\\Personal Folders\\Inbox\\100% [done]_x"},
        {"100%", nullptr},
        {"Q1", "\\\\Archive\\2006\\Q1"},
        {"Inbox", "\\\\Personal Folders\\Inbox"},
        {"Deleted Items", "\\\\Personal Folders\\Deleted Items"},
        {"Reports", nullptr},
        {"Inbox\\Projects", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pathOf(cache.FindFolder(c.text)), c.expected ? QString(c.expected) : QString("(none)"));
        EXPECT_FALSE(Err::Failed());
    }
    EXPECT_TRUE(logged("FolderCache->FindFolder - open mapped folder: \\\\Personal Folders\\Inbox\\Projects"));
    EXPECT_TRUE(logged("FolderCache->FindFolder - folder found: \\\\Personal Folders\\Inbox\\Projects"));
    EXPECT_TRUE(logged("FolderCache->FindFolder - mapped folder not found, searching for: Projects"));
    EXPECT_TRUE(logged("FolderCache->FindFolder: multiple folders found"));
    EXPECT_TRUE(logged("FolderCache->FindFolder: folder not found"));
}

TEST_F(FolderCacheTest, FindFolderSeesOnlyWhatTheLastBuildCached)
{
    cache.BuildFolderCache(profile.ns());

    // A folder made after the build: its valid path is not opened, and its name is unknown.
    MAPIFolderPtr fresh = profile.folder("Inbox\\Fresh");
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(cache.FindFolder("\\\\Personal Folders\\Inbox\\Fresh"));
    EXPECT_FALSE(cache.FindFolder("Fresh"));
    // Unless a cached folder bears the same last name.
    profile.folder("Inbox\\Fresh\\Q1");
    EXPECT_EQ(pathOf(cache.FindFolder("\\\\Personal Folders\\Inbox\\Fresh\\Q1")), "\\\\Archive\\2006\\Q1");

    // A cached folder deleted since: its path no longer opens and its name finds nothing else.
    profile.folder("Inbox\\Projects\\2007")->Delete();
    EXPECT_FALSE(cache.FindFolder("\\\\Personal Folders\\Inbox\\Projects\\2007"));

    // A new cache object on the same table has learnt no default store: several rows of one
    // name stay ambiguous, and the fuzzy search finds nothing.
    clsFolderCache second;
    ASSERT_TRUE(second.OpenDatabase(dbPath()));
    EXPECT_GT(second.CachedFolderCount(), 0);
    EXPECT_EQ(second.DefaultStoreID(), QString());
    EXPECT_FALSE(second.FindFolder("Inbox"));
    EXPECT_EQ(pathOf(second.FindFolder("Projects")), "\\\\Personal Folders\\Inbox\\Projects");
    EXPECT_FALSE(second.FindFolderFuzzy("Projects"));
    EXPECT_FALSE(Err::Failed());
}

TEST_F(FolderCacheTest, FindFolderAnswersFollowTheTableAndTheStore)
{
    cache.BuildFolderCache(profile.ns());
    const QString freshPath = "\\\\Personal Folders\\Inbox\\Fresh";

    // Asked before the folder is cached, again after a build of this cache and after a build
    // through another connection to the same file.
    profile.folder("Inbox\\Fresh");
    EXPECT_FALSE(cache.FindFolder(freshPath));
    EXPECT_FALSE(cache.FindFolder("Fresh"));
    cache.BuildFolderCache(profile.ns());
    EXPECT_EQ(pathOf(cache.FindFolder(freshPath)), freshPath);
    EXPECT_EQ(pathOf(cache.FindFolder("Fresh")), freshPath);

    profile.folder("Inbox\\Later");
    EXPECT_FALSE(cache.FindFolder("Later"));
    {
        clsFolderCache other;
        ASSERT_TRUE(other.OpenDatabase(dbPath()));
        other.BuildFolderCache(profile.ns());
    }
    EXPECT_EQ(pathOf(cache.FindFolder("Later")), "\\\\Personal Folders\\Inbox\\Later");

    // A folder found once and deleted since is not found again, by path or by name.
    const QString gone = "\\\\Personal Folders\\Inbox\\Projects\\2007";
    EXPECT_EQ(pathOf(cache.FindFolder(gone)), gone);
    EXPECT_EQ(pathOf(cache.FindFolder("2007")), gone);
    profile.folder("Inbox\\Projects\\2007")->Delete();
    EXPECT_FALSE(cache.FindFolder(gone));
    EXPECT_FALSE(cache.FindFolder("2007"));
    EXPECT_FALSE(Err::Failed());
}

TEST_F(FolderCacheTest, FindFolderFuzzyTakesTheTextLiterally)
{
    cache.BuildFolderCache(profile.ns());
    profile.folder("Inbox\\100 percent");
    profile.folder("Inbox\\a_b");
    profile.folder("Inbox\\axb");
    cache.BuildFolderCache(profile.ns());

    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"projects", "\\\\Personal Folders\\Inbox\\Projects"},    // the whole name, any case
        {"roje", "\\\\Personal Folders\\Inbox\\Projects"},        // else anywhere in the name
        {"Brie", "\\\\Personal Folders\\Inbox\\O'Brien"},
        {"100%", "\\\\Personal Folders\\Inbox\\100% [done]_x"},   // "%" only matches itself
        {"[done]", "\\\\Personal Folders\\Inbox\\100% [done]_x"},
        {"a_b", "\\\\Personal Folders\\Inbox\\a_b"},             // "_" only matches itself
        {"Q1", nullptr},                                          // not in the default store
        {"Reports", nullptr},                                     // two exact matches
        {"e", nullptr},                                           // many partial matches
        {"zzz", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pathOf(cache.FindFolderFuzzy(c.text)), c.expected ? QString(c.expected) : QString("(none)"));
        EXPECT_FALSE(Err::Failed());
    }
    EXPECT_TRUE(logged("FolderCache->FindFolderFuzzy: 2 folder(s) found"));
    EXPECT_TRUE(logged("FolderCache->FindFolderFuzzy: no records returned"));
    EXPECT_TRUE(logged("FolderCache->FindFolderFuzzy: folder not found"));
    EXPECT_TRUE(logged("FolderCache->FindFolderFuzzy - folder found: \\\\Personal Folders\\Inbox\\a_b"));
}

}  // namespace
