#include "rules/RuleCandidates.h"

#include "core/modHelpers.h"
#include "testing/PipelineFixture.h"
#include "platform/jet/Recordset.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Item.h"

namespace {

class RuleCandidatesTest : public PipelineTest
{
protected:
    // Stores a rule row as given: SQL literals, so that Nulls and odd flag values reach the table.
    void addRow(const char* from, const char* to, const char* priority, const char* enabled, const char* incoming)
    {
        ASSERT_EQ(db.RunCommand(QStringLiteral("INSERT INTO Rules (RuleName, Priority, FromEmail, ToEmail, "
                                               "SubjectContains, BodyContains, StopProcessing, IncomingRule, GroupID, "
                                               "Enabled) VALUES ('r', %1, %2, %3, '', '', FALSE, %4, 0, %5)")
                                    .arg(QLatin1String(priority), QLatin1String(from), QLatin1String(to),
                                         QLatin1String(incoming), QLatin1String(enabled))),
                  1);
    }

    // The identifiers the logged selection text selects when the database runs it, in its order.
    QList<int32_t> queried(const QString& sender, const QStringList& keys, bool outgoing, bool includeDisabled)
    {
        QList<int32_t> ids;
        if (const Jet::RecordsetPtr rs =
                db.GetRS(RuleCandidates::SelectionText(sender, keys, outgoing, includeDisabled))) {
            for (; !rs->Eof(); rs->MoveNext())
                ids.append(rs->Value(0).toInt());
        }
        return ids;
    }

    QList<int32_t> selected(const QString& sender, const QStringList& keys, bool outgoing, bool includeDisabled)
    {
        QList<int32_t> ids;
        for (const RuleCandidates::Candidate* c : candidates.Select(&db, sender, keys, outgoing, includeDisabled))
            ids.append(c->ID);
        return ids;
    }

    RuleCandidates candidates;
};

// The rules chosen in memory are those the logged selection text returns when run, in its order,
// over rows that test its comparisons: flags stored as -1, shared priorities, addresses in other
// cases, non-ASCII letters, a sender without a domain, a quote in an address.
TEST_F(RuleCandidatesTest, ChoosesWhatTheQueryChoosesInItsOrder)
{
    const char* const froms[] = {"''", "'ann@shop.com'", "'ANN@Shop.Com'", "'@shop.com'", "'@SHOP.COM'", "'jörg@Müller.de'", "'@MÜLLER.DE'", "'postmaster'", "'bob@other.org'", "'o''neil@shop.com'"};
    const char* const tos[] = {"''", "'me@home.org'", "'@Home.ORG'", "'team@work.net'", "'ÖFFICE@work.net'"};
    const char* const priorities[] = {"3", "1", "0", "2", "3", "-5"};
    const char* const flags[] = {"TRUE", "FALSE", "-1", "1"};
    int n = 0;
    for (const char* from : froms) {
        for (const char* to : tos) {
            addRow(from, to, priorities[n % 6], flags[n % 4], flags[(n / 4) % 4]);
            ++n;
        }
    }

    const struct
    {
        const char* sender;
        QStringList keys;
    } messages[] = {
        {"ann@shop.com", {"me@home.org", "@home.org"}},
        {"Ann@SHOP.com", {"team@work.net", "@work.net", "öffice@work.net", "@work.net"}},
        {"cy@shop.com", {}},
        {"JÖRG@müller.DE", {"ME@HOME.ORG", "@HOME.ORG"}},
        {"postmaster", {"me@home.org"}},
        {"", {"me@home.org"}},
        {"zed@else.org", {"nobody@else.org", "@else.org"}},
        {"O'Neil@shop.com", {"me@home.org", "@home.org", "x' OR ''='@work.net", "@work.net"}},
    };
    for (const auto& m : messages) {
        for (const bool outgoing : {false, true}) {
            for (const bool includeDisabled : {false, true}) {
                const QString sender = QString::fromUtf8(m.sender);
                const QList<int32_t> expected = queried(sender, m.keys, outgoing, includeDisabled);
                EXPECT_EQ(selected(sender, m.keys, outgoing, includeDisabled), expected)
                    << m.sender << " " << m.keys.join(',').toStdString() << " outgoing " << outgoing
                    << " disabled " << includeDisabled;
            }
        }
    }
    EXPECT_FALSE(queried(QStringLiteral("ann@shop.com"), {QStringLiteral("me@home.org")}, false, true).isEmpty());
}

// Without a table to read, nothing is chosen (the database logs why); once the table is back, the
// rules are read again.
TEST_F(RuleCandidatesTest, AnUnreadableTableChoosesNothingUntilItCanBeRead)
{
    addRow("''", "''", "1", "TRUE", "TRUE");
    EXPECT_EQ(selected(QStringLiteral("s@x.org"), {}, false, false).size(), 1);
    db.RunCommand(QStringLiteral("ALTER TABLE Rules RENAME TO Kept"));
    Err::Clear();
    EXPECT_TRUE(selected(QStringLiteral("s@x.org"), {}, false, false).isEmpty());
    EXPECT_EQ(linesWith("RulesDatabase->GetRS: ").filter("ORDER BY Priority, ID").size(), 1);
    db.RunCommand(QStringLiteral("ALTER TABLE Kept RENAME TO Rules"));
    Err::Clear();
    EXPECT_EQ(selected(QStringLiteral("s@x.org"), {}, false, false).size(), 1);
}

// A change committed by another program (a connection of SQLite's own, which no stamp of this
// process sees) is chosen by the next message.
TEST_F(RuleCandidatesTest, RulesChangedByAnotherProgramAreReadAgain)
{
    addRow("''", "''", "1", "TRUE", "TRUE");
    addRow("'s@x.org'", "''", "2", "TRUE", "TRUE");
    EXPECT_EQ(selected(QStringLiteral("s@x.org"), {}, false, false).size(), 2);

    ASSERT_TRUE(commitAsAnotherProgram("UPDATE Rules SET Enabled=0 WHERE FromEmail=''"));
    EXPECT_EQ(selected(QStringLiteral("s@x.org"), {}, false, false).size(), 1);
    EXPECT_EQ(selected(QStringLiteral("s@x.org"), {}, false, true).size(), 2);
}

// Every recipient's address, lower-cased, To before Cc before Bcc; an item that cannot be read
// gives none and says why.
TEST_F(RuleCandidatesTest, RecipientAddressesAreReadInTypeOrderAndLowerCased)
{
    const Outlook::ItemPtr item = profile.addMail(
        profile.inbox(), {.subject = QStringLiteral("m"), .to = QStringLiteral("Ann Lee <Ann@Example.COM>"),
                          .cc = QStringLiteral("Bob <bob@example.org>")});
    item->SetBCC(QStringLiteral("Dee <DEE@x.org>"));
    item->Save();
    PMapiWrapper mapi;
    mapi.Initialize();
    Err::Clear();
    EXPECT_EQ(RuleCandidates::ReadRecipientAddresses(mapi, item, profile.ns()),
              QStringList({"ann@example.com", "bob@example.org", "dee@x.org"}));
    EXPECT_FALSE(Err::Failed());

    EXPECT_TRUE(RuleCandidates::ReadRecipientAddresses(mapi, nullptr, profile.ns()).isEmpty());
    EXPECT_TRUE(Err::Failed());
    Err::Clear();
}

}  // namespace
