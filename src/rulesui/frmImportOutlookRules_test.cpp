// Importing the client's own rules into the rules database.
#include <QCheckBox>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/sProgbar.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Rules.h"
#include "platform/outlook/Session.h"
#include "platform/outlook/store/Store.h"
#include "rulesui/frmImportOutlookRules.h"
#include "store/classRulesDatabase.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

namespace {

using Outlook::RulePtr;
using Outlook::RuleRecipient;

// Gives each test its own engine, profile and rules database. The tests put client rules into the
// default store, drive the real dialog through clicks, then compare the database records and the
// rules left in the client.
class ImportRulesTest : public ::testing::Test
{
protected:
    // The engine starts enabled so that a test can tell whether the import switched it off.
    ImportRulesTest() { env.engine().setEnabled(true); }

    classRulesDatabase& db() { return *env.engine().RulesDatabase(); }
    // Asks the store again on each call; the tests use that after an import to see the rules as
    // the store now gives them.
    Outlook::RulesPtr clientRules() { return env.profile.ns()->DefaultStore()->GetRules(); }

    // The default condition selects all records. Ordering by ID lets tests index the result in the
    // order the variants were written. No recordset gives an empty list.
    QList<RULE> stored(const QString& where = "1=1")
    {
        QList<RULE> out;
        if (Jet::RecordsetPtr rs = db().GetRS("SELECT * FROM Rules WHERE " + where + " ORDER BY ID")) {
            for (; !rs->Eof(); rs->MoveNext())
                out.append(db().ReadRuleFromCurrentRecord(rs));
            rs->Close();
        }
        return out;
    }

    // Runs the window with the options set by choose; answers the closing message box and
    // returns its text.
    QString import(const std::function<void(frmImportOutlookRules&)>& choose)
    {
        // The answer has to be prepared before the click, because the closing message box opens
        // while the click is still being handled.
        DialogAnswerer boxes;
        boxes.messageBox(vbOK).titled("Import Complete");
        frmImportOutlookRules w;
        w.show();
        // Checked after show(), since a bar that was not hidden explicitly would appear together
        // with the dialog.
        EXPECT_FALSE(w.sProgbar1->isVisible());
        choose(w);
        // The import has finished when this returns, so callers can look at the database straight
        // away.
        UserInput::Click(w.cmdImport);
        return boxes.asked().isEmpty() ? QString() : boxes.asked().back().text;
    }

    // Fills the Address field alone. It contains an @, so the import uses it without the fallback
    // to the primary SMTP address.
    static RuleRecipient address(const QString& a) { return RuleRecipient{QString(), a, QString()}; }

    EngineFixture env;
};

// Nine client rules, each covering one way of building actions or variants. Seven are imported and
// yield twelve records; NoAddress and NoAction fail.
TEST_F(ImportRulesTest, EachClientRuleBecomesOneStoredRulePerWordAndAddressPair)
{
    auto rules = clientRules();
    ASSERT_TRUE(rules);
    auto add = [&](const QString& name) { return rules->Create(name, Outlook::olRuleReceive); };

    RulePtr move = add("Move");
    move->From = {address("a@x.com")};
    move->MoveToFolder = {true, "\\\\Personal Folders\\Inbox\\P"};
    RulePtr pairs = add("Pairs");
    // Replaces the receive type given by add(), so the four stored rules must not be incoming.
    pairs->RuleType = Outlook::olRuleSend;
    pairs->From = {address("f1@x.com"), address("f2@x.com")};
    pairs->SentTo = {address("t1@x.com"), address("t2@x.com")};
    pairs->CopyToFolder = {true, "\\\\Personal Folders\\Pairs"};
    RulePtr subject = add("Subject");
    // One subject word gives two records, one with W as subject text and one with W as body text.
    subject->SubjectWords = {"W"};
    subject->From = {address("s@x.com")};
    subject->MoveToFolder = {true, "\\\\Personal Folders\\S"};
    // Has neither sender nor recipient, so both of its body word variants are stored but disabled.
    // Its delete action has no folder and becomes a move to Deleted Items.
    RulePtr nobody = add("Nobody");
    nobody->BodyWords = {"b1", "b2"};
    nobody->Delete = true;
    RulePtr moveDelete = add("MoveDelete");
    moveDelete->From = {address("md@x.com")};
    moveDelete->MoveToFolder = {true, "\\\\Personal Folders\\MD"};
    // The folder is already taken by the move, so here the deletion must end up in the delete
    // flag.
    moveDelete->Delete = true;
    RulePtr forward = add("Forward");
    forward->From = {address("fw@x.com")};
    // Two plain forwards and one as attachment make three slots, in that order; the read mark
    // below must reach all three.
    forward->Forward = {true, {address("one@x.com"), address("two@x.com")}};
    forward->ForwardAsAttachment = {true, {address("three@x.com")}};
    forward->Actions = {{Outlook::olRuleActionMarkRead, true}};
    RulePtr exchange = add("Exchange");
    // Neither address has an @. Bob is found through his primary SMTP address, while the second
    // sender has none and is passed over, leaving one record.
    exchange->From = {RuleRecipient{"Bob", "/o=Org/cn=bob", "bob@x.com"}, RuleRecipient{"Nobody", "/o=Org/cn=none", ""}};
    exchange->MoveToFolder = {true, "\\\\Personal Folders\\E"};
    RulePtr noAddress = add("NoAddress");  // its only sent-to recipient has no address
    noAddress->SentTo = {RuleRecipient{"Ghost", "", ""}};
    noAddress->MoveToFolder = {true, "\\\\Personal Folders\\G"};
    // A sender but nothing to do: BuildActions returns false and no variant is tried.
    RulePtr noAction = add("NoAction");
    noAction->From = {address("na@x.com")};
    ASSERT_TRUE(rules->Save());

    // Leaving the source rules alone makes the check at the end of the test possible, where all
    // nine must still be enabled.
    const QString text = import([](frmImportOutlookRules& w) { UserInput::Click(w.optLeaveOutlookRules); });
    // The counts are client rules, not records: 7 and 2 add up to the nine created above.
    EXPECT_EQ(text, "7 rules imported.\r\n2 rule(s) weren't imported.\r\n\r\nIMPORTANT: Ostrel has now been disabled.  "
                    "Please check\r\nthe imported rules in the Ostrel (Ostrel...Rules...Manage...\r\nand then re-enable "
                    "Ostrel (Ostrel... Options...) once you\r\nhave verified they are as expected.");
    EXPECT_FALSE(env.engine().enabled());

    const QList<RULE> moved = stored("fromEmail='a@x.com'");
    ASSERT_EQ(moved.size(), 1);
    EXPECT_TRUE(moved[0].IncomingRule);
    EXPECT_EQ(moved[0].toEmail, "");
    EXPECT_EQ(moved[0].name, "");
    EXPECT_EQ(moved[0].action.TargetFolder[0], "\\\\Personal Folders\\Inbox\\P");
    EXPECT_FALSE(moved[0].action.Copy[0]);
    // No grouping option was clicked, so the default without groups applies.
    EXPECT_EQ(moved[0].GroupID, 0);

    // The underscore matches a single character, so t1 and t2 are both found, each with two
    // senders.
    const QList<RULE> pairRules = stored("toEmail LIKE 't_@x.com'");
    ASSERT_EQ(pairRules.size(), 4);
    for (const RULE& r : pairRules) {
        EXPECT_FALSE(r.IncomingRule);
        EXPECT_TRUE(r.action.Copy[0]);
    }

    const QList<RULE> words = stored("fromEmail='s@x.com'");
    ASSERT_EQ(words.size(), 2);
    // The subject form is written first and has the lower ID, which is why the order can be
    // checked here.
    EXPECT_EQ(words[0].SubjectContains + "|" + words[0].BodyContains, "W|");
    EXPECT_EQ(words[1].SubjectContains + "|" + words[1].BodyContains, "|W");

    const QList<RULE> deleted = stored("BodyContains LIKE 'b_'");
    ASSERT_EQ(deleted.size(), 2);
    for (const RULE& r : deleted) {
        EXPECT_FALSE(r.enabled) << "no address at all";
        EXPECT_EQ(r.action.TargetFolder[0], "Deleted Items");
        EXPECT_FALSE(r.action.Delete);
    }
    const QList<RULE> md = stored("fromEmail='md@x.com'");
    ASSERT_EQ(md.size(), 1);
    EXPECT_EQ(md[0].action.TargetFolder[0], "\\\\Personal Folders\\MD");
    EXPECT_TRUE(md[0].action.Delete);

    const QList<RULE> fw = stored("fromEmail='fw@x.com'");
    ASSERT_EQ(fw.size(), 1);
    ASSERT_EQ(fw[0].action.ActionCount, 3);
    EXPECT_EQ(fw[0].action.ForwardTo.mid(0, 3), (QStringList{"one@x.com", "two@x.com", "three@x.com"}));
    EXPECT_EQ(fw[0].action.MarkAsRead.mid(0, 3), (QList<bool>{true, true, true}));

    EXPECT_EQ(stored("fromEmail='bob@x.com'").size(), 1);
    // AND binds more tightly than OR. The first part looks for a sender stored with its Exchange
    // address, the second for a rule with no address and no body text, which NoAddress would have
    // become had its recipient not been skipped.
    EXPECT_EQ(stored("fromEmail LIKE '%cn=%' OR fromEmail='' AND toEmail='' AND BodyContains=''").size(), 0);
    // In order of creation: Move, Pairs, Subject, Nobody, MoveDelete, Forward and Exchange, twelve
    // in all.
    EXPECT_EQ(stored().size(), 1 + 4 + 2 + 2 + 1 + 1 + 1);

    // The source rules were left as they were.
    auto after = clientRules();
    ASSERT_EQ(after->Count(), 9);
    for (const RulePtr& r : after->All())
        EXPECT_TRUE(r->Enabled) << r->Name.toStdString();
}

// Imports twice from the same store, first with the default of disabling and then with deletion.
// Two rules share a name, so acting on the name instead of the rule itself would hit the wrong
// one.
TEST_F(ImportRulesTest, ImportedSourceRulesAreDisabledOrDeletedByIdentity)
{
    auto rules = clientRules();
    for (const QString& from : {QString("one@x.com"), QString("")}) {  // the second has no action
        RulePtr r = rules->Create("Same", Outlook::olRuleReceive);
        r->From = {address(from.isEmpty() ? "two@x.com" : from)};
        if (!from.isEmpty())
            r->MoveToFolder = {true, "\\\\Personal Folders\\Inbox"};
    }
    RulePtr off = rules->Create("Off", Outlook::olRuleReceive);
    off->Enabled = false;
    off->From = {address("off@x.com")};
    off->MoveToFolder = {true, "\\\\Personal Folders\\Inbox"};
    ASSERT_TRUE(rules->Save());

    // Disabling: saved at once into the store file; the disabled source rule is not imported.
    import([](frmImportOutlookRules&) {});
    auto after = clientRules();
    ASSERT_EQ(after->Count(), 3);
    // The three positions follow creation: the imported rule is now off, the one without an action
    // is untouched, and the last was off from the start.
    EXPECT_FALSE(after->Item(1)->Enabled);
    EXPECT_TRUE(after->Item(2)->Enabled);
    EXPECT_FALSE(after->Item(3)->Enabled);
    EXPECT_EQ(stored("fromEmail='off@x.com'").size(), 0);

    // Deleting: only the imported rule goes, not the other rule of its name.
    after->Item(1)->Enabled = true;
    // Enabled again, together with the first rule, so that the second run imports both and leaves
    // out just the rule without an action.
    after->Item(3)->Enabled = true;
    ASSERT_TRUE(after->Save());
    const QString text = import([](frmImportOutlookRules& w) {
        UserInput::Click(w.optDeleteOutlookRule);
        // The box starts checked, so the click below unchecks it.
        EXPECT_TRUE(w.chkIgnoreDisabledRules->isChecked());
        UserInput::Click(w.chkIgnoreDisabledRules);
    });
    EXPECT_TRUE(text.startsWith("2 rules imported.\r\n1 rule(s) weren't imported."));
    after = clientRules();
    ASSERT_EQ(after->Count(), 1);
    EXPECT_EQ(after->Item(1)->Name, "Same");
    // Both rules are called Same, so the sender is what shows which of them survived.
    EXPECT_EQ(after->Item(1)->From[0].Address, "two@x.com");
}

// Runs the same two client rules through both grouping modes.
TEST_F(ImportRulesTest, GroupsAreMadeFromTheFolderOrTheRuleName)
{
    auto rules = clientRules();
    RulePtr clients = rules->Create("Client mail", Outlook::olRuleReceive);
    clients->From = {address("c@x.com")};
    clients->MoveToFolder = {true, "\\\\Personal Folders\\Inbox\\Clients"};
    RulePtr noFolder = rules->Create("Deleted", Outlook::olRuleReceive);
    noFolder->From = {address("d@x.com")};
    // Permanent deletion sets a flag and no target folder, so folder grouping has no name to work
    // with for this rule.
    noFolder->DeletePermanently = true;
    ASSERT_TRUE(rules->Save());

    import([](frmImportOutlookRules& w) {
        UserInput::Click(w.OptCreateFolderGroup);
        UserInput::Click(w.optLeaveOutlookRules);
    });
    // The group is named after the last part of the folder path, not the whole path.
    const int32_t group = db().GetGroupID("Clients");
    ASSERT_GT(group, 0);
    EXPECT_EQ(db().GetRS("SELECT Description FROM Groups WHERE ID=?", {group})->Value("Description").toString(),
              "Automatically created group during Outlook rules import.");
    EXPECT_EQ(stored("fromEmail='c@x.com'")[0].GroupID, group);
    // No folder means no group, yet the rule itself is still imported.
    EXPECT_EQ(stored("fromEmail='d@x.com'")[0].GroupID, 0);

    // Empties the table so that the first record found below comes from the second import.
    db().RunCommand("DELETE FROM Rules");
    import([](frmImportOutlookRules& w) {
        UserInput::Click(w.OptCreateGroup);
        UserInput::Click(w.optLeaveOutlookRules);
    });
    // Grouping by name does not depend on a folder, so this rule now has a group where it had none
    // before.
    EXPECT_EQ(stored("fromEmail='d@x.com'")[0].GroupID, db().GetGroupID("Deleted"));
}

// Two imports: one from a store without rules, which must leave the engine on, and one where a
// second store can't be read, which must not disturb the import from the first.
TEST_F(ImportRulesTest, NothingImportedLeavesTheEngineOnAndUnreadableRulesAreLogged)
{
    DialogAnswerer boxes;
    // An empty store is not a failure, hence the count of 0.
    boxes.messageBox(vbOK).titled("Import Complete").containing("No rules imported\r\n0 rule(s) failed to import.");
    frmImportOutlookRules w;
    w.show();
    SaveScreenshot(&w, "frmImportOutlookRules");
    UserInput::Click(w.cmdImport);
    EXPECT_TRUE(env.engine().enabled());

    // A store whose rules cannot be read counts as nothing.
    auto rules = clientRules();
    RulePtr r = rules->Create("R", Outlook::olRuleReceive);
    r->From = {address("r@x.com")};
    r->MoveToFolder = {true, "\\\\Personal Folders\\Inbox"};
    ASSERT_TRUE(rules->Save());
    env.profile.addStore("Broken");
    {
        // The rules document of the second store is damaged.
        auto store = env.profile.ns()->Stores()->Item(2);
        auto broken = store->GetRules();
        ASSERT_TRUE(broken);
        // A rule is saved first because an UPDATE changes only a row that already exists.
        broken->Create("x", 0);
        ASSERT_TRUE(broken->Save());
        store->data()->prepare("UPDATE store_info SET value='[{' WHERE key='rules'").exec();
        // Confirms the damage took effect; without that the import below would prove nothing about
        // unreadable rules.
        EXPECT_EQ(store->GetRules(), nullptr);
    }
    const QString text = import([](frmImportOutlookRules& w) { UserInput::Click(w.optLeaveOutlookRules); });
    // All stores are visited by default. The broken one adds nothing to either number, so the
    // totals are those of the single rule in the first store.
    EXPECT_TRUE(text.startsWith("1 rules imported.\r\n0 rule(s) weren't imported.")) << text.toStdString();
    EXPECT_FALSE(env.engine().enabled());
}

// Uses the delete option, where miscounting a refused rule as imported would lose it from both the
// client and the database.
TEST_F(ImportRulesTest, AClientRuleTheDatabaseRefusesIsNotImportedAndStaysInTheClient)
{
    auto rules = clientRules();
    RulePtr fine = rules->Create("Fine", Outlook::olRuleReceive);
    fine->From = {address("fine@x.com")};
    fine->MoveToFolder = {true, "\\\\Personal Folders\\Inbox"};
    RulePtr tooLong = rules->Create("Too long", Outlook::olRuleReceive);
    // A word of 300 characters exceeds the column both as subject text and as body text, so both
    // variants are refused.
    tooLong->SubjectWords = {QString(300, QLatin1Char('w'))};  // the column keeps 255
    tooLong->From = {address("long@x.com")};
    tooLong->MoveToFolder = {true, "\\\\Personal Folders\\Inbox"};
    ASSERT_TRUE(rules->Save());

    DialogAnswerer boxes;
    // One box for each refused variant, followed by the closing one; the 3 boxes counted below are
    // these.
    boxes.messageBox(vbOK).titled("Critical Error").containing("Failed to create/update rule.");
    boxes.messageBox(vbOK).titled("Critical Error").containing("Failed to create/update rule.");
    boxes.messageBox(vbOK).titled("Import Complete");
    frmImportOutlookRules w;
    w.show();
    UserInput::Click(w.optDeleteOutlookRule);
    ASSERT_TRUE(w.optDeleteOutlookRule->isChecked());
    UserInput::Click(w.cmdImport);
    ASSERT_EQ(boxes.asked().size(), 3);
    EXPECT_TRUE(boxes.asked().back().text.startsWith("1 rules imported.\r\n1 rule(s) weren't imported."))
        << boxes.asked().back().text.toStdString();
    EXPECT_EQ(stored("fromEmail='fine@x.com'").size(), 1);
    // Neither variant was written, so no record carries this sender.
    EXPECT_EQ(stored("fromEmail='long@x.com'").size(), 0);
    // Only the imported rule left the client; the refused one is still there and still on.
    auto after = clientRules();
    // The imported rule was removed, and the refused one must also still be enabled, since neither
    // deleting nor disabling applies to a rule that failed.
    ASSERT_EQ(after->Count(), 1);
    EXPECT_EQ(after->Item(1)->Name, "Too long");
    EXPECT_TRUE(after->Item(1)->Enabled);
}

}  // namespace
