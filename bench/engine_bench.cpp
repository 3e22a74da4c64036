// The engine's direct path on one message: the candidate rules chosen by sender, recipient and
// direction, their texts tested, the mark written. The rules database holds 100, 1,000 or 10,000
// rules, of which the same twenty can apply to the message (ten for any sender, ten for its
// sender or its domain); the others name other senders. The cost should follow the twenty, not
// the size of the table.
#include <benchmark/benchmark.h>
#include <memory>

#include "BenchSupport.h"
#include "engine/classOstrel.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "store/classRulesDatabase.h"

namespace {

// One private home, profile and running engine per rule count.
struct Setup
{
    explicit Setup(int rules)
    {
        classRulesDatabase& db = *engine->RulesDatabase();
        db.Connection()->BeginTrans();
        for (int i = 0; i < rules; ++i) {
            QString from;
            if (i < 10)
                from = QString();  // any sender
            else if (i < 15)
                from = QStringLiteral("ann@example.com");
            else if (i < 20)
                from = QStringLiteral("@example.com");
            else
                from = QStringLiteral("user%1@domain%2.com").arg(i).arg(i % 700);
            db.RunCommand(QStringLiteral("INSERT INTO Rules (RuleName, Priority, FromEmail, ToEmail, SubjectContains, "
                                         "BodyContains, StopProcessing, IncomingRule, GroupID, Enabled) VALUES "
                                         "('Rule %1', %1, '%2', '', '%3', '', FALSE, TRUE, 0, TRUE)")
                              .arg(i + 1)
                              .arg(from, i % 2 ? QStringLiteral("never in this subject") : QString()));
            db.RunCommand(QStringLiteral("INSERT INTO RuleActions (RuleID, Copy, TargetFolder, [Delete], MarkAsRead, "
                                         "ChangeImportanceTo, ForwardTo, AutoReply) VALUES (%1, FALSE, '', FALSE, "
                                         "TRUE, '', '', '')")
                              .arg(i + 1));
        }
        db.Connection()->CommitTrans();

        Outlook::MAPIFolderPtr inbox = running.profile.ns->GetDefaultFolder(Outlook::olFolderInbox);
        item = inbox->Items()->Add(Outlook::olMailItem);
        item->SetSubject(QStringLiteral("Quarterly figures"));
        item->SetBody(QStringLiteral("Please find the figures attached."));
        item->SetSenderName(QStringLiteral("Ann Lee"));
        item->SetSenderEmailAddress(QStringLiteral("ann@example.com"));
        item->SetTo(QStringLiteral("Me <me@home.org>; Team <team@work.net>"));
        item->Save();
    }

    BenchEngine running;
    classOstrel* engine = running.engine;
    Outlook::ItemPtr item;
};

void BM_DirectMatchOneMessage(benchmark::State& state)
{
    Setup setup(int(state.range(0)));
    bool matched = false;
    for (auto _ : state) {
        matched = setup.engine->ProcessIncomingItem(setup.item, false, true);
        benchmark::DoNotOptimize(matched);
    }
    if (!matched)
        state.SkipWithError("no rule matched");
    state.counters["rules"] = double(state.range(0));
}
BENCHMARK(BM_DirectMatchOneMessage)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
