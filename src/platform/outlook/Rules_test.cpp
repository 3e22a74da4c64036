// The client's own rules: kept per store in the store file, and read from JSON.
#include <gtest/gtest.h>

#include "platform/err/Err.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Rules.h"
#include "platform/outlook/store/Store.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

using namespace Outlook;

namespace {

// Takes two rules of the same name through two saves and a reopening of the profile, so that
// identity, replacement and the JSON form are tested together.
TEST(ClientRulesTest, RulesAreKeptPerStoreAndRemovedByIdentity)
{
    // Declared outside the inner block, so the files stay in place after the first profile has
    // closed and the second one can read them.
    TempHome home;
    {
        TestProfile profile;
        profile.addStore("Archive");
        RulesPtr rules = profile.ns()->DefaultStore()->GetRules();
        ASSERT_TRUE(rules);
        EXPECT_EQ(rules->Count(), 0);
        RulePtr first = rules->Create("Same", olRuleReceive);
        first->From = {RuleRecipient{"Ann", "ann@x.com", ""}};
        first->MoveToFolder = {true, "\\\\Personal Folders\\Inbox"};
        RulePtr second = rules->Create("Same", olRuleSend);
        // A directory address beside a different SMTP address shows that both are kept, each in
        // its own field.
        second->SentTo = {RuleRecipient{"Bob", "/o=Org/cn=bob", "bob@x.com"}};
        second->Forward = {true, {RuleRecipient{"", "c@x.com", ""}}};
        second->Actions = {{olRuleActionMarkRead, true}};
        second->SubjectWords = {"a", "b"};
        second->Enabled = false;
        ASSERT_TRUE(rules->Save());
        EXPECT_TRUE(rules->Remove(first));
        // Both rules are called "Same": were they matched by name, this call would take the second
        // one and return true.
        EXPECT_FALSE(rules->Remove(first)) << "already gone";
        EXPECT_NE(Err::Number(), 0);
        Err::Clear();
        EXPECT_EQ(rules->Count(), 1);
        EXPECT_EQ(rules->Item(1), second);
        EXPECT_EQ(rules->Item(2), nullptr);
        // Item(2) has just raised an index error, which is cleared before the next step.
        Err::Clear();
        // Saves one rule over the two saved before. The count of 1 after reopening shows that the
        // row was replaced and not added to.
        ASSERT_TRUE(rules->Save());
        EXPECT_EQ(profile.ns()->Stores()->Item(2)->GetRules()->Count(), 0) << "each store has its own";
    }
    TestProfile again;  // the same profile, opened anew: read back from the store file
    RulesPtr rules = again.ns()->DefaultStore()->GetRules();
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->Count(), 1);
    const Rule& r = *rules->Item(1);
    EXPECT_EQ(r.Name, "Same");
    EXPECT_EQ(r.RuleType, olRuleSend);
    EXPECT_FALSE(r.Enabled);
    ASSERT_EQ(r.SentTo.size(), 1u);
    EXPECT_EQ(r.SentTo[0].Address, "/o=Org/cn=bob");
    EXPECT_EQ(r.SentTo[0].PrimarySmtpAddress, "bob@x.com");
    EXPECT_TRUE(r.Forward.Enabled);
    EXPECT_EQ(r.Forward.Recipients[0].Address, "c@x.com");
    // Only the removed rule had a move, so an enabled one here would mean that it was still in the
    // file.
    EXPECT_FALSE(r.MoveToFolder.Enabled);
    EXPECT_EQ(r.SubjectWords, (QStringList{"a", "b"}));
    ASSERT_EQ(r.Actions.size(), 1u);
    EXPECT_EQ(r.Actions[0].ActionType, olRuleActionMarkRead);
}

TEST(ClientRulesTest, MalformedJsonIsRefusedWithAReason)
{
    // Each reason is a part of the expected message. In the third line of the misspelt "true",
    // "tru}" fills columns 17 to 20, so the parser's place just past it is column 21. A bad escape
    // is reported at the backslash itself.
    const struct
    {
        const char* json;
        const char* reason;
    } cases[] = {
        {"[{", "not JSON"},
        // Said where, as an editor counts lines and columns.
        {"[{\"name\": \"a\",\n  \"from\": [\"x@y\"],\n  \"markAsRead\": tru}]", "illegal value near line 3, column 21"},
        {R"({"name": "x"})", "must be a JSON list"},
        {R"([3])", "rule 1 is not an object"},
        {R"([{}, {"type": "sideways"}])", "rule 2: type"},
        {R"([{"from": "a@b"}])", "rule 1 from must be a list"},
        {R"([{"forward": [3]}])", "rule 1 forward: a recipient"},
        {R"([{"bodyWords": "w"}])", "rule 1 bodyWords must be a list"},
        // Escapes JSON does not have, which Qt's parser would read as the letter alone.
        {R"([{"name": "A", "type": "receive", "moveToFolder": "Inbox\Clients"}])",
         "a backslash that starts no JSON escape at line 1, column 57"},
        {"[{\"name\": \"ok \\\\ \\\" \\u00e9 \\/\",\n \"moveToFolder\": \"\\x41\"}]", "escape at line 2, column 19"},
    };
    for (const auto& c : cases) {
        // Holds one rule beforehand, so that a reader which cleared or filled the list before
        // failing would be noticed.
        std::vector<RulePtr> rules{std::make_shared<Rule>()};
        QString error;
        EXPECT_FALSE(RulesFromJson(c.json, rules, &error)) << c.json;
        EXPECT_TRUE(error.contains(c.reason)) << c.json << " -> " << error.toStdString();
        EXPECT_EQ(rules.size(), 1u) << "nothing replaced on failure";
    }
    std::vector<RulePtr> rules;
    // Passes null for the error, and leaves out "enabled" and "type" so that their defaults can be
    // checked.
    ASSERT_TRUE(RulesFromJson(R"([{"name": "n", "copyToFolder": "", "from": ["a@b"]}])", rules, nullptr));
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_TRUE(rules[0]->CopyToFolder.Enabled) << "a copy whose folder cannot be read";
    EXPECT_TRUE(rules[0]->Enabled);
    EXPECT_EQ(rules[0]->RuleType, olRuleReceive);
}

}  // namespace
