// The message analyser on one message over rule files of 1,000 and 10,000 rules (the query and the
// content tests run for every new message), and the action queue working off 10,000 entries in
// 200 ms slices (the longest slice is what the user feels).
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <memory>

#include "BenchSupport.h"
#include "core/modGlobals.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsQueue.h"
#include "platform/jet/Connection.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"
#include "store/modStoreGlobals.h"

using namespace Outlook;

namespace {

// Signs in one user and makes the mail that the benchmarks work on. The analyser and the queue
// benchmarks share a single instance, so messages added by one run are still in the store for the
// next.
struct Profile : BenchProfile
{
    Profile()
    {
        // The same address stands in the ToEmail of every fiftieth rule and in the To line of the
        // messages below, so recipient tests have something to match.
        ns->SetCurrentUser(QStringLiteral("Bench User"), {QStringLiteral("me@home.org")});
    }

    // The sender's text goes in as both name and address, so callers pass a bare address. The item
    // is saved last, after its fields are set.
    ItemPtr addMail(const MAPIFolderPtr& folder, const QString& subject, const QString& from, const QString& to,
                    const QString& body)
    {
        ItemPtr item = folder->Items()->Add(olMailItem);
        item->SetSubject(subject);
        item->SetBody(body);
        item->SetSenderName(from);
        item->SetSenderEmailAddress(from);
        item->SetTo(to);
        item->Save();
        return item;
    }
};

// Built at the first call and destroyed after main returns.
Profile& TheProfile()
{
    static Profile profile;
    return profile;
}

// Rules as a large user's file holds them: most for one sender address, some for a whole domain,
// one in a hundred for any sender; a third with a subject word; about a tenth disabled or for sent
// mail.
QString RulesFile(int count)
{
    // The count is part of the name, so each size has a file of its own. The library may call a
    // benchmark function several times to settle its iteration count, and both analyser benchmarks
    // use the same sizes, so a file already made is reused.
    const QString path = TheProfile().home.dir.filePath(QStringLiteral("Rules%1.mdb").arg(count));
    if (QFile::exists(path))
        return path;
    classRulesDatabase db;
    db.OpenDatabase(path, true);
    // One transaction spans all the inserts, two for each rule, so that they are not committed one
    // by one.
    db.Connection()->BeginTrans();
    for (int i = 0; i < count; ++i) {
        QString from;
        if (i % 100 == 0)
            from = QString();
        else if (i % 20 == 0)
            from = QStringLiteral("@domain%1.com").arg(i % 700);
        else
            from = QStringLiteral("user%1@domain%2.com").arg(i).arg(i % 700);
        // The first arg fills both places of %1, the name and the priority. The four texts then go
        // in with one call, and the two flags last. Index 21 gives Rule 22, with "invoice" for the
        // subject and "payment" for the body, incoming and enabled.
        db.RunCommand(QStringLiteral("INSERT INTO Rules (RuleName, Priority, FromEmail, ToEmail, SubjectContains, "
                                     "BodyContains, StopProcessing, IncomingRule, GroupID, Enabled) VALUES ('Rule %1', "
                                     "%1, '%2', '%3', '%4', '%5', FALSE, %6, 0, %7)")
                          .arg(i + 1)
                          .arg(from, i % 50 == 0 ? QStringLiteral("me@home.org") : QString(),
                               i % 3 ? QString() : QStringLiteral("invoice"),
                               i % 7 ? QString() : QStringLiteral("payment"))
                          .arg(classRulesDatabase::SQLBoolean(i % 17 != 0), classRulesDatabase::SQLBoolean(i % 13 != 0)));
        // RuleID is taken to be i + 1: the insert above names no ID, so the pairing rests on a new
        // file numbering its rules from 1 in the order of insertion. Delete is a reserved word in
        // Jet SQL, hence the brackets.
        db.RunCommand(QStringLiteral("INSERT INTO RuleActions (RuleID, Copy, TargetFolder, [Delete], MarkAsRead, "
                                     "ChangeImportanceTo, ForwardTo, AutoReply) VALUES (%1, FALSE, "
                                     "'\\\\Personal Folders\\Folder %1', FALSE, FALSE, '', '', '')")
                          .arg(i + 1));
    }
    db.Connection()->CommitTrans();
    db.CloseDatabase();
    return path;
}

// About 3 KB of text that contains "invoice" but never "payment", so a search for the latter runs
// to the end without a match.
QString Body()
{
    QString body;
    for (int i = 0; i < 40; ++i)
        body += QStringLiteral("Line %1 of the message, about the quarterly figures and the invoice we sent.\n").arg(i);
    return body;
}

// One message analysed again and again (already queued, so the queue keeps one entry).
void AnalyseOneMessage(benchmark::State& state)
{
    Profile& p = TheProfile();
    classRulesDatabase db;
    db.OpenDatabase(RulesFile(int(state.range(0))));
    clsMessageAnalyser analyser;
    analyser.Initialise(&db);
    clsQueue queue;
    // This sender is the one of rule index 41, which has no subject, body or recipient condition
    // and is incoming and enabled.
    const ItemPtr item = p.addMail(p.ns->GetDefaultFolder(olFolderInbox), QStringLiteral("Re: invoice 2231"),
                                   QStringLiteral("user41@domain41.com"),
                                   QStringLiteral("Bench User <me@home.org>; Team <team@work.net>"), Body());
    for (auto _ : state)
        analyser.AnalyseMessage(item, &queue);
    state.counters["statements cached"] = db.Connection()->CachedStatementCount();
}
BENCHMARK(AnalyseOneMessage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A hundred different messages in turn: senders, domains and recipient counts vary, so the query
// text differs every time while its shape repeats.
void AnalyseVaryingMessages(benchmark::State& state)
{
    Profile& p = TheProfile();
    classRulesDatabase db;
    db.OpenDatabase(RulesFile(int(state.range(0))));
    clsMessageAnalyser analyser;
    analyser.Initialise(&db);
    clsQueue queue;
    QList<ItemPtr> items;
    const MAPIFolderPtr inbox = p.ns->GetDefaultFolder(olFolderInbox);
    for (int i = 0; i < 100; ++i) {
        QString to = QStringLiteral("Bench User <me@home.org>");
        // Adds none to three further recipients, so a message has one to four.
        for (int r = 0; r < i % 4; ++r)
            to += QStringLiteral("; R%1 <r%1@org%2.net>").arg(r).arg(i);
        items << p.addMail(inbox, QStringLiteral("Message %1").arg(i),
                           QStringLiteral("user%1@domain%2.com").arg(i * 37).arg(i * 37 % 700), to, Body());
    }
    int n = 0;
    for (auto _ : state)
        analyser.AnalyseMessage(items[n++ % items.size()], &queue);
    // Shows how many statements the connection holds after the varied queries, to compare with the
    // single-message case.
    state.counters["statements cached"] = db.Connection()->CachedStatementCount();
}
BENCHMARK(AnalyseVaryingMessages)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// 10,000 entries worked off in 200 ms slices: nine in ten mark the message read, one in ten moves
// it to a folder. Reports the time per entry and the longest slice.
struct QueueFixture
{
    classRulesDatabase db;
    MAPIFolderPtr backlog;

    QueueFixture()
    {
        Profile& p = TheProfile();
        const QString path = p.home.dir.filePath(QStringLiteral("Queue.mdb"));
        db.OpenDatabase(path, true);
        const QString rule = QStringLiteral("INSERT INTO Rules (RuleName, Priority, FromEmail, ToEmail, SubjectContains, "
                                            "BodyContains, StopProcessing, IncomingRule, GroupID, Enabled) VALUES "
                                            "('%1', %2, '', '', '', '', FALSE, TRUE, 0, TRUE)");
        const QString action = QStringLiteral("INSERT INTO RuleActions (RuleID, Copy, TargetFolder, [Delete], MarkAsRead, "
                                              "ChangeImportanceTo, ForwardTo, AutoReply) VALUES (%1, FALSE, '%2', FALSE, "
                                              "%3, '', '', '')");
        // The new file's first rule is expected to get ID 1 and the second ID 2; the actions here
        // and the IDs given to AddItem rely on that.
        db.RunCommand(rule.arg(QStringLiteral("read")).arg(1));
        db.RunCommand(action.arg(1).arg(QString(), QStringLiteral("TRUE")));
        db.RunCommand(rule.arg(QStringLiteral("file")).arg(2));
        db.RunCommand(action.arg(2).arg(QStringLiteral("\\\\Personal Folders\\Inbox\\Filed"), QStringLiteral("FALSE")));
        const MAPIFolderPtr inbox = p.ns->GetDefaultFolder(olFolderInbox);
        inbox->Folders()->Add(QStringLiteral("Filed"));
        backlog = inbox->Folders()->Add(QStringLiteral("Backlog"));
        // The cache is built after both folders are added, so that its reading of the profile can
        // include the target of rule 2. It uses the same database file as the rules.
        gFolderCache = std::make_unique<clsFolderCache>();
        gFolderCache->OpenDatabase(path);
        gFolderCache->BuildFolderCache(p.ns);
    }
    // The constructor calls TheProfile, so the profile is complete before this static fixture is.
    // Statics are destroyed in reverse order, and the global cache is therefore released while the
    // profile still exists.
    ~QueueFixture() { gFolderCache.reset(); }
};

void QueueTenThousandEntries(benchmark::State& state)
{
    static QueueFixture f;
    Profile& p = TheProfile();
    int64_t slices = 0;
    int64_t longest = 0;
    int64_t totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<ItemPtr> items;
        for (int i = 0; i < 10000; ++i)
            items << p.addMail(f.backlog, QStringLiteral("Backlog %1").arg(i), QStringLiteral("someone@example.com"),
                               QStringLiteral("me@home.org"), QStringLiteral("Short body %1").arg(i));
        clsQueue queue;
        queue.Initialise(&f.db);
        // Indexes 9, 19, 29 and so on get rule 2, which moves 1,000 messages; the other 9,000 get
        // rule 1, which marks them read.
        for (int i = 0; i < items.size(); ++i)
            queue.AddItem(items[i], {i % 10 == 9 ? 2 : 1});
        state.ResumeTiming();
        QElapsedTimer total;
        total.start();
        // The loop ends only when the queue is empty, so it relies on Process removing entries in
        // the end.
        while (queue.ItemCount() > 0) {
            QElapsedTimer slice;
            slice.start();
            queue.Process(200);
            longest = std::max<int64_t>(longest, slice.elapsed());
            ++slices;
        }
        totalMs += total.elapsed();
    }
    // Taken from the loop's own clock, so the making of the messages is left out: 2,500 ms in one
    // iteration gives 250 us an entry.
    state.counters["us/entry"] = 1000.0 * double(totalMs) / (10000.0 * double(state.iterations()));
    state.counters["slices"] = double(slices) / double(state.iterations());
    // The maximum over all iterations, in whole milliseconds, and not an average.
    state.counters["longest slice ms"] = double(longest);
}
// One fixed iteration, because each needs 10,000 new messages made and queued first.
BENCHMARK(QueueTenThousandEntries)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] { gOutlook = nullptr; });
}
