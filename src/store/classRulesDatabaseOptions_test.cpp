// The options store with its boolean cache, and the rule groups.
#include "store/RulesDatabaseFixture_test.h"

#include <QComboBox>
#include <QListWidget>

#include "core/modOptions.h"
#include "testing/FakeStoreHooks.h"
#include "testing/ScopedHooks.h"

namespace {

// Runs the options store and the rule groups against a real database file opened for each test.
// Most tests write through one road and read through another, such as a raw statement against a
// cached read, to show what the boolean cache and the remembered group hold and when they must
// change. The error log is checked as well, both for staying empty and for naming a failure.
// Inside a test the order of calls matters, since an earlier read may fill the cache that a later
// line relies on.
class OptionsAndGroups : public RulesDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base class is set up before its dbPath is used; if the opening then fails, the fatal
        // assertion keeps the test body from running.
        RulesDatabaseTest::SetUp();
        ASSERT_TRUE(db.OpenDatabase(dbPath, true));
    }

    // Counts the rows of a pair in the table itself, past the cache. Quotes are doubled for the
    // SQL text, on copies because replace changes the string it is called on.
    int optionRows(const QString& section, const QString& name)
    {
        return scalar(db, "SELECT COUNT(*) FROM [Options] WHERE [Section]='" + QString(section).replace("'", "''")
                              + "' AND [Name]='" + QString(name).replace("'", "''") + "'")
            .toInt();
    }

    // Changes a stored value behind the store's back, as another program would.
    void setStored(const QString& section, const QString& name, const QString& value)
    {
        // The texts go into the statement as they are, so callers must pass none with a single
        // quote. The boolean cache is not updated on this road.
        db.RunCommand("UPDATE [Options] SET [Value]='" + value + "' WHERE [Section]='" + section + "' AND [Name]='" + name
                      + "'");
    }

    // The test framework builds a new fixture object for each test, so no cached option or group
    // passes from one test to the next.
    classRulesDatabase db;
};

TEST_F(OptionsAndGroups, TextsRoundTripWithQuotes)
{
    // Quotes, brackets and wildcard characters would break or alter a statement pieced together
    // from text; as parameters they come back unchanged.
    db.SaveOption("Quick File", "Last Path", "It's \"here\" [100%]_#");
    EXPECT_EQ(db.ReadOption("Quick File", "Last Path"), "It's \"here\" [100%]_#");
    db.SaveOption("O'Brien's", "Bob's name", "x");
    EXPECT_EQ(db.ReadOption("O'Brien's", "Bob's name"), "x");
    EXPECT_EQ(db.ReadOption("o'brien's", "BOB'S NAME"), "x") << "sections and names ignore case";

    db.SaveOption("Quick File", "Last Path", "second");
    // A write is a delete followed by an insert, so the second save must not add a row.
    EXPECT_EQ(optionRows("Quick File", "Last Path"), 1) << "one row per pair";
    EXPECT_EQ(db.ReadOption("Quick File", "Last Path"), "second");

    EXPECT_EQ(db.ReadOption("Missing", "Pair", "fallback"), "fallback");
    db.SaveOption("Empty", "Value", "");
    EXPECT_EQ(db.ReadOption("Empty", "Value", "fallback"), "") << "a stored empty text is not the default";

    // Two rows for one pair: the first is read, and the next write replaces both.
    db.RunCommand("INSERT INTO [Options] ([Section], [Name], [Value]) VALUES ('Dup', 'N', 'first')");
    db.RunCommand("INSERT INTO [Options] ([Section], [Name], [Value]) VALUES ('Dup', 'N', 'second')");
    EXPECT_EQ(db.ReadOption("Dup", "N"), "first");
    // The delete matches by section and name, so it takes both rows before the one new row goes
    // in.
    db.SaveOption("Dup", "N", "third");
    EXPECT_EQ(optionRows("Dup", "N"), 1);
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join('\n').toStdString();
}

// Only "0" and "false", in any case, read as false. Everything else is true, including "no", the
// empty text and " false", whose blank is not trimmed.
TEST_F(OptionsAndGroups, BooleanTexts)
{
    struct Case
    {
        QString stored;
        bool value;
    };
    const Case cases[] = {
        {"true", true}, {"false", false}, {"FaLsE", false}, {"0", false}, {"1", true},
        {"yes", true},  {"no", true},     {"", true},        {" false", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QString("N%1").arg(n++);
        db.SaveOption("Bools", name, c.stored);
        // The default is the opposite of the expected value, so a read that missed the row would
        // fail here.
        EXPECT_EQ(db.ReadBooleanOption("Bools", name, !c.value), c.value) << c.stored.toStdString();
        EXPECT_EQ(db.ReadCheckboxValue("Bools", name, c.value ? 0 : 1), c.value ? 1 : 0) << c.stored.toStdString();
    }
    EXPECT_TRUE(db.ReadBooleanOption("Bools", "missing", true));
    EXPECT_FALSE(db.ReadBooleanOption("Bools", "missing"));
    // Any default other than 0 counts as checked, and the answer is 1, not the 5 passed in.
    EXPECT_EQ(db.ReadCheckboxValue("Bools", "missing", 5), 1);
    EXPECT_EQ(db.ReadCheckboxValue("Bools", "missing"), 0);

    db.SaveOptionBoolean("Bools", "written", true);
    EXPECT_EQ(db.ReadOption("Bools", "written"), "true");
    db.SaveOptionBoolean("Bools", "written", false);
    EXPECT_EQ(db.ReadOption("Bools", "written"), "false");
}

// Covers the typed options, which carry section, name and default in one constant, and their
// agreement with the calls that take section and name as texts.
TEST_F(OptionsAndGroups, TableOptionsReadTheirDefaultsAndStoreTheSameTexts)
{
    constexpr BoolOption flag{QLatin1String("T"), QLatin1String("Flag"), true};
    constexpr TextOption text{QLatin1String("T"), QLatin1String("Text"), QLatin1String("rules.zip")};
    constexpr NumberOption<int16_t> minutes{QLatin1String("T"), QLatin1String("Minutes"), 5};
    constexpr NumberOption<double> score{QLatin1String("T"), QLatin1String("Score"), 0.8};

    // Nothing stored: each gives its default.
    EXPECT_TRUE(ReadOption(db, flag));
    EXPECT_EQ(ReadOption(db, text), "rules.zip");
    EXPECT_EQ(ReadOption(db, minutes), std::optional<int16_t>(5));
    EXPECT_EQ(ReadOption(db, score), std::optional<double>(0.8));

    // Written through the table, the rows hold what the section-and-name writers store.
    SaveOption(db, flag, false);
    SaveOption(db, text, QString("C:\\archive.zip"));
    SaveOption(db, minutes, int16_t(-15));
    SaveOption(db, score, 0.95);
    EXPECT_EQ(db.ReadOption("T", "Flag"), "false");
    EXPECT_EQ(db.ReadOption("T", "Text"), "C:\\archive.zip");
    // Read as plain text to pin the stored form of a number: a sign and digits, with nothing
    // around them.
    EXPECT_EQ(db.ReadOption("T", "Minutes"), "-15");
    EXPECT_EQ(db.ReadOption("T", "Score"), "0.95");
    EXPECT_FALSE(ReadOption(db, flag));
    EXPECT_EQ(ReadOption(db, minutes), std::optional<int16_t>(-15));
    EXPECT_EQ(ReadOption(db, score), std::optional<double>(0.95));

    // A stored number is read with blanks around it; text that is no number of the type is none.
    const std::pair<QString, std::optional<int16_t>> stored[] = {
        {" 20 ", 20}, {"", std::nullopt}, {"soon", std::nullopt}, {"40000", std::nullopt}, {"1.5", std::nullopt},
    };
    for (const auto& [value, expected] : stored) {
        db.SaveOption("T", "Minutes", value);
        // 40000 is above 32767, the largest int16_t, and 1.5 is no whole number. Such a row gives
        // no value at all; the default 5 is only for a missing row.
        EXPECT_EQ(ReadOption(db, minutes), expected) << value.toStdString();
    }
}

// The cache is filled by reads that find a row and is changed only by successful writes, so each
// step here depends on which pairs were read before it.
TEST_F(OptionsAndGroups, BooleanCacheStaysTrueToTheStoredValue)
{
    db.SaveOptionBoolean("Rules Engine", "Check Junk", true);
    EXPECT_TRUE(db.ReadBooleanOption("Rules Engine", "Check Junk"));
    // Cached: a change behind the store's back is not seen ...
    setStored("Rules Engine", "Check Junk", "false");
    EXPECT_TRUE(db.ReadBooleanOption("Rules Engine", "Check Junk"));
    // ... but every write through the store is, whichever writer and whatever case.
    db.SaveOption("Rules Engine", "Check Junk", "false");
    EXPECT_FALSE(db.ReadBooleanOption("Rules Engine", "Check Junk"));
    // Succeeds only if the cache folds the case as the table does; otherwise the entry read above
    // would stay false.
    db.SaveOption("RULES ENGINE", "check junk", "true");
    EXPECT_TRUE(db.ReadBooleanOption("Rules Engine", "Check Junk"));
    db.SaveOptionBoolean("rules engine", "CHECK JUNK", false);
    EXPECT_FALSE(db.ReadBooleanOption("Rules Engine", "Check Junk"));

    // A pair never read is not cached by a write: the table is asked.
    db.SaveOptionBoolean("Filters", "Junk List", true);
    setStored("Filters", "Junk List", "false");
    EXPECT_FALSE(db.ReadBooleanOption("Filters", "Junk List"));

    // A missing pair is not cached either.
    EXPECT_TRUE(db.ReadBooleanOption("Filters", "Later", true));
    db.RunCommand("INSERT INTO [Options] ([Section], [Name], [Value]) VALUES ('Filters', 'Later', 'false')");
    EXPECT_FALSE(db.ReadBooleanOption("Filters", "Later", true));

    // The cache key is the pair, not a joined text.
    db.SaveOptionBoolean("A-B", "C", true);
    // Joined with a hyphen, both pairs would become "A-B-C", and the second read below would get
    // the first one's cached true.
    db.SaveOptionBoolean("A", "B-C", false);
    EXPECT_TRUE(db.ReadBooleanOption("A-B", "C"));
    EXPECT_FALSE(db.ReadBooleanOption("A", "B-C"));
}

// A write that fails halfway must leave both the row and the cached boolean as they were.
TEST_F(OptionsAndGroups, FailedSaveKeepsTheOldValue)
{
    db.SaveOption("S", "one", "taken");
    db.SaveOption("S", "two", "old");
    // "old" reads as true, and this read puts it in the cache, which the check after the failed
    // boolean save needs.
    EXPECT_TRUE(db.ReadBooleanOption("S", "two"));
    // A unique key on the values makes the insert of "taken" for another pair fail.
    Jet::Catalog cat;
    ASSERT_TRUE(cat.SetActiveConnection(*db.Connection()));
    std::optional<Jet::Table> options = cat.FindTable("Options");
    ASSERT_TRUE(options.has_value());
    // The key can be added because the values stored so far, "taken" and "old", differ.
    ASSERT_TRUE(options->AppendKey("UQ_Value", Jet::KeyType::Unique, "Value")) << Err::Description().toStdString();

    // Emptied so that the error lines checked below can only come from the failing save.
    clearLog();
    db.SaveOption("S", "two", "taken");
    EXPECT_EQ(db.ReadOption("S", "two"), "old") << "the delete is undone with the failed insert";
    EXPECT_FALSE(errorLines().isEmpty());
    // Takes the text "false", so that the next save of a false boolean breaks the unique key.
    db.SaveOption("S", "three", "false");
    db.SaveOptionBoolean("S", "two", false);  // fails: "false" is taken by another pair
    EXPECT_TRUE(db.ReadBooleanOption("S", "two")) << "the cache keeps what is stored";
    // Text reads do not use the cache, so this confirms the row itself.
    EXPECT_EQ(db.ReadOption("S", "two"), "old");
    Err::Clear();
}

// GetGroupID remembers the last name it found. The test moves between names and changes the table
// to show when that answer may be reused and when it must be dropped.
TEST_F(OptionsAndGroups, GroupIdentifiers)
{
    EXPECT_EQ(db.GetGroupID(""), 0);
    EXPECT_EQ(db.GetGroupID("Work"), 0);
    // A look-up without the create flag must not insert anything.
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM Groups").toInt(), 0);

    const int32_t work = db.GetGroupID("Work", "office mail", true);
    EXPECT_GE(work, 1);
    EXPECT_EQ(scalar(db, "SELECT Description FROM Groups WHERE ID=" + QString::number(work)).toString(), "office mail");
    EXPECT_EQ(db.GetGroupID("Work", "", true), work) << "an existing name is not inserted again";
    // The remembered name is compared exactly, so "WORK" does not match it and goes to the table,
    // which ignores case.
    EXPECT_EQ(db.GetGroupID("WORK"), work) << "found without regard to case";
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM Groups").toInt(), 1);

    const QString odd = "Bob's \"best\" [group] 100%";
    const int32_t oddId = db.GetGroupID(odd, "it's", true);
    EXPECT_GE(oddId, 1);
    EXPECT_EQ(scalar(db, "SELECT Name FROM Groups WHERE ID=" + QString::number(oddId)).toString(), odd);
    // Switching between two names replaces the remembered one each time, and neither may get the
    // other's identifier.
    EXPECT_EQ(db.GetGroupID("Work"), work);
    EXPECT_EQ(db.GetGroupID(odd), oddId);

    // Renaming or deleting a group through the gateway drops the remembered answer.
    db.RunCommand("UPDATE Groups SET Name='Office' WHERE ID=" + QString::number(oddId));
    // The old name was the last one found, so a kept answer would wrongly give oddId here.
    EXPECT_EQ(db.GetGroupID(odd), 0);
    EXPECT_EQ(db.GetGroupID("Office"), oddId);
    db.RunCommand("DELETE FROM [Groups] WHERE ID=" + QString::number(oddId));
    EXPECT_EQ(db.GetGroupID("Office"), 0);

    // Another file has groups of its own: an answer remembered from the first file is not given
    // for the second.
    EXPECT_EQ(db.GetGroupID("Work"), work);
    // "Work" was looked up just before, so it is the remembered name at the moment the file
    // changes.
    ASSERT_TRUE(db.OpenDatabase(home.path("data/Other.mdb"), true));
    EXPECT_EQ(db.GetGroupID("Work"), 0);
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join('\n').toStdString();
}

TEST_F(OptionsAndGroups, GroupLists)
{
    QComboBox combo;
    // Must be gone after filling, since the list is emptied first.
    combo.addItem("stale");
    db.PopulateRuleGroupCombo(&combo);
    ASSERT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.itemText(0), "No group");

    // Created out of alphabetical order, so the sorted result cannot come from the order of
    // insertion.
    db.GetGroupID("beta", "", true);
    db.GetGroupID("Alpha", "", true);
    db.GetGroupID("gamma's", "", true);
    db.PopulateRuleGroupCombo(&combo);
    QStringList names;
    for (int i = 0; i < combo.count(); ++i)
        names << combo.itemText(i);
    EXPECT_EQ(names, (QStringList{"No group", "Alpha", "beta", "gamma's"})) << "sorted without regard to case";
    EXPECT_EQ(combo.itemData(0).toInt(), 0);
    // The entry carries its group's identifier as data, which is what a choice is resolved by.
    EXPECT_EQ(combo.itemData(1).toInt(), db.GetGroupID("Alpha"));
    EXPECT_EQ(combo.itemData(3).toInt(), db.GetGroupID("gamma's"));

    QListWidget list;
    db.PopulateRuleGroupCombo(&list);
    // "No group" and the three groups; the same call serves both kinds of list widget.
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.item(1)->text(), "Alpha");
    EXPECT_EQ(list.item(1)->data(Qt::UserRole).toInt(), db.GetGroupID("Alpha"));

    // A query that fails leaves "No group" and an error line.
    clearLog();
    Jet::Catalog cat;
    cat.SetActiveConnection(*db.Connection());
    cat.DeleteTable("Groups");
    db.PopulateRuleGroupCombo(&combo);
    // The four earlier entries are gone and "No group" is back, because both steps happen before
    // the query runs.
    EXPECT_EQ(combo.count(), 1);
    const QStringList errors = errorLines();
    // Exactly one line: the query's own failure is passed over, and only the missing recordset is
    // reported.
    ASSERT_EQ(errors.size(), 1);
    // The logged name has "Groups" where the method's name has "Group"; the test holds the text as
    // it is logged.
    EXPECT_TRUE(errors[0].startsWith("RulesDatabase->PopulateRuleGroupsCombo: "));
}

TEST_F(OptionsAndGroups, CreateNewGroup)
{
    QString answerName;
    QString answerDescription;
    int asked = 0;
    WiredFake<FakeStoreHooks> store;
    // The variables are captured by reference, so setting answerName later changes what the next
    // call is told.
    store->GetNewGroupFn = [&](QString& description, const QString& current) {
        ++asked;
        EXPECT_TRUE(description.isEmpty());
        EXPECT_TRUE(current.isEmpty());
        description = answerDescription;
        return answerName;
    };

    QComboBox combo;
    combo.addItems({"No group", "a", "b"});
    // The cancel value and an empty name both end the call before any insert, log line or change
    // to the list.
    for (const QString& refused : {QString("#Ost#Cancel#"), QString()}) {
        answerName = refused;
        clearLog();
        db.CreateNewGroup(&combo);
        EXPECT_EQ(combo.count(), 3);
        EXPECT_TRUE(logLines().isEmpty());
    }
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM Groups").toInt(), 0);

    answerName = "New's";
    answerDescription = "desc";
    db.CreateNewGroup(&combo);
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.itemText(3), "New's");
    // The new entry is appended and then selected, so it is the last index.
    EXPECT_EQ(combo.currentIndex(), 3);
    const int32_t id = scalar(db, "SELECT ID FROM Groups WHERE Name='New''s'").toInt();
    EXPECT_EQ(combo.itemData(3).toInt(), id);
    EXPECT_TRUE(logLines().contains(QString("Added group (ID = %1)").arg(id)));
    EXPECT_EQ(scalar(db, "SELECT Description FROM Groups").toString(), "desc");

    // The same name again makes a second group; without a list nothing is shown.
    db.CreateNewGroup();
    // This road does not look for an existing name, unlike GetGroupID with its create flag.
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM Groups WHERE Name='New''s'").toInt(), 2);
    const int32_t found = db.GetGroupID("New's");
    EXPECT_GE(found, 1);

    QListWidget list;
    answerName = "listed";
    db.CreateNewGroup(&list);
    // Only the new group is appended to the empty list; the "No group" entry comes from filling,
    // not from creating.
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.currentRow(), 0);
    // Two refused answers and three created groups: each call asks exactly once.
    EXPECT_EQ(asked, 5);
}

}  // namespace
