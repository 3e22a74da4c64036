// The rule managers over 10,000 rules (a fifth of them with two action rows, in 20 groups):
// opening the rules list window and the rule groups window until shown and filled, applying a
// filter to the list, and moving a rule to the top of the priority order.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "engine/classOstrel.h"
#include "platform/jet/Connection.h"
#include "rulesui/RulesList.h"
#include "rulesui/dlgManageRulesOutlookStyle.h"
#include "rulesui/frmManageRuleGroups.h"
#include "store/classRulesDatabase.h"

namespace {

// Times the rule windows and the list behind them against one large rules database. Shared()
// builds the Setup on first use, in whichever benchmark runs first but ahead of its timed loop,
// and later ones reuse the same engine. The window benchmarks open a new window per iteration and
// pause the timing while it is closed; the other two drive a RulesList of their own. Moves to the
// top are not undone between iterations.
constexpr int kRules = 10000;

struct Setup
{
    Setup()
    {
        classRulesDatabase& db = *engine->RulesDatabase();
        // One transaction spans all 22,020 inserts (20 groups, 10,000 rules, 12,000 actions), so
        // none is committed on its own.
        db.Connection()->BeginTrans();
        for (int g = 1; g <= 20; ++g)
            db.RunCommand(QStringLiteral("INSERT INTO Groups (Name, Description) VALUES (?, '')"),
                          {QStringLiteral("Group %1").arg(g)});
        // The actions refer to their rule by i, so the database must number the rules from 1 in
        // insertion order. Rule 15, for example, has no subject text (15 % 3 is 0), belongs to
        // group 15, is enabled and gets two actions, for Box 15 and Box 16.
        for (int i = 1; i <= kRules; ++i) {
            db.RunCommand(QStringLiteral("INSERT INTO Rules (RuleName, Priority, FromEmail, ToEmail, SubjectContains, "
                                         "BodyContains, StopProcessing, IncomingRule, GroupID, Enabled) VALUES "
                                         "(?, ?, ?, '', ?, '', FALSE, TRUE, ?, ?)"),
                          {QStringLiteral("Rule %1").arg(i), i, QStringLiteral("user%1@domain%2.com").arg(i).arg(i % 700),
                           i % 3 ? QStringLiteral("offer %1").arg(i) : QString(), i % 21, i % 7 != 0});
            for (int a = 0; a < (i % 5 == 0 ? 2 : 1); ++a)
                db.RunCommand(QStringLiteral("INSERT INTO RuleActions (RuleID, Copy, TargetFolder, [Delete], MarkAsRead, "
                                             "ChangeImportanceTo, ForwardTo, AutoReply) VALUES (?, FALSE, ?, FALSE, "
                                             "FALSE, '', '', '')"),
                              {i, QStringLiteral("\\\\Personal Folders\\Inbox\\Box %1").arg((i + a) % 300)});
        }
        db.Connection()->CommitTrans();
    }

    // Must stay declared before engine, which is initialised from it; both are ready when the
    // constructor body runs.
    BenchEngine running;
    classOstrel* engine = running.engine;
};

std::unique_ptr<Setup> g_setup;

Setup& Shared()
{
    if (!g_setup)
        g_setup = std::make_unique<Setup>();
    return *g_setup;
}

void BM_OpenRulesListWindow(benchmark::State& state)
{
    Setup& s = Shared();
    int rows = 0;
    for (auto _ : state) {
        auto* w = new dlgManageRulesOutlookStyle;
        w->ManageRules(*s.engine);
        QCoreApplication::processEvents();  // shown and painted
        rows = w->RulesList1->RuleCount();
        state.PauseTiming();
        w->close();
        // processEvents does not handle deferred deletes, so they are delivered explicitly here,
        // outside the timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenRulesListWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenRuleGroupsWindow(benchmark::State& state)
{
    Setup& s = Shared();
    for (auto _ : state) {
        auto* w = new frmManageRuleGroups;
        w->ManageRuleGroups(*s.engine);
        QCoreApplication::processEvents();
        state.PauseTiming();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenRuleGroupsWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ApplyFilter(benchmark::State& state)
{
    Setup& s = Shared();
    RulesList list;
    list.Initialise(s.engine->RulesDatabase());
    RuleFilter filter;
    // Rule 121 meets both criteria, with subject "offer 121" and folder Box 121; rule 120 has the
    // folder but an empty subject.
    filter.criteria = {{RuleCriterion::EmailSubject, RuleCriterion::Contains, QStringLiteral("offer 1")},
                       {RuleCriterion::FolderName, RuleCriterion::Contains, QStringLiteral("Box 12")}};
    for (auto _ : state)
        list.ReadRules(filter);
    state.counters["rows"] = list.RuleCount();
}
BENCHMARK(BM_ApplyFilter)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MoveRuleToTop(benchmark::State& state)
{
    Setup& s = Shared();
    RulesList list;
    list.Initialise(s.engine->RulesDatabase());
    list.ReadRules();
    // The last index is read anew on each pass, so each move covers the whole length of the list.
    for (auto _ : state)
        list.MoveItemToTop(list.RuleCount() - 1);
}
BENCHMARK(BM_MoveRuleToTop)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv)
{
    // Resetting is harmless when no benchmark has built the Setup.
    return RunBenchmarks(argc, argv, [] { g_setup.reset(); });
}
