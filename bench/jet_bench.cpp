// The database layer on its hot path (the candidate-rule query run for every message) and on its
// slowest operation (compaction, run at every close of the rules database).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "platform/jet/Catalog.h"
#include "platform/jet/Connection.h"
#include "platform/jet/JetDialect.h"
#include "platform/jet/Recordset.h"

namespace {

using namespace Jet;

// A Rules table of 10,000 rules with an index on the sender.
struct RulesFixture
{
    QTemporaryDir dir;
    Connection db;

    RulesFixture()
    {
        const QString path = dir.filePath("Rules.mdb");
        Catalog cat;
        cat.Create(path);
        Table rules("Rules");
        Column id("ID", DataType::Integer);
        id.AutoIncrement = true;
        rules.AppendColumn(id);
        rules.AppendColumn("RuleName", DataType::Text, 255);
        rules.AppendColumn("Priority", DataType::Integer);
        rules.AppendColumn("FromEmail", DataType::Text, 255);
        rules.AppendColumn("ToEmail", DataType::Text, 255);
        rules.AppendColumn("SubjectContains", DataType::Text);
        rules.AppendColumn("BodyContains", DataType::Text);
        rules.AppendColumn("StopProcessing", DataType::Boolean);
        rules.AppendColumn("IncomingRule", DataType::Boolean);
        rules.AppendColumn("GroupID", DataType::Integer);
        Column enabled("Enabled", DataType::Boolean);
        enabled.Default = true;
        rules.AppendColumn(enabled);
        rules.AppendKey("PK_ID", KeyType::Primary, "ID");
        rules.AppendIndex(Index{"IX_FromEmail", {"FromEmail"}, false});
        cat.AppendTable(rules);
        cat.Close();
        db.Open(path);
        db.BeginTrans();
        for (int i = 0; i < 10000; ++i) {
            const QString from = i % 500 == 0 ? QString() : QStringLiteral("user%1@domain%2.com").arg(i % 5000).arg(i % 100);
            db.Execute(QStringLiteral("INSERT INTO Rules (RuleName, Priority, FromEmail, ToEmail, SubjectContains, BodyContains, "
                                      "StopProcessing, IncomingRule, GroupID, Enabled) VALUES ('rule %1', %1, '%2', '', "
                                      "'invoice', '', FALSE, TRUE, 0, TRUE)")
                           .arg(i)
                           .arg(from));
        }
        db.CommitTrans();
    }
};

QString CandidateQuery(int n)
{
    const QString sender = QStringLiteral("user%1@domain%2.com").arg(n % 5000).arg(n % 100);
    const QString domain = QStringLiteral("@domain%1.com").arg(n % 100);
    return QStringLiteral("SELECT ID, BodyContains, SubjectContains, StopProcessing FROM Rules WHERE Enabled=TRUE AND "
                          "FromEmail IN ('', '%1', '%2') AND ToEmail IN ('', 'me@example.org', '@example.org') "
                          "AND IncomingRule=TRUE ORDER BY Priority")
        .arg(sender, domain);
}

void BM_CandidateRuleQuery(benchmark::State& state)
{
    static RulesFixture fixture;
    int n = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        RecordsetPtr rs = fixture.db.OpenRecordset(CandidateQuery(n++));
        rows += rs ? rs->RecordCount() : 0;
        benchmark::DoNotOptimize(rs);
    }
    state.counters["rows/query"] = benchmark::Counter(double(rows) / double(n));
}
BENCHMARK(BM_CandidateRuleQuery);

// The same query text every time: what the statement cache saves beyond translation.
void BM_CandidateRuleQuerySameText(benchmark::State& state)
{
    static RulesFixture fixture;
    const QString sql = CandidateQuery(7);
    for (auto _ : state) {
        RecordsetPtr rs = fixture.db.OpenRecordset(sql);
        benchmark::DoNotOptimize(rs);
    }
}
BENCHMARK(BM_CandidateRuleQuerySameText);

void BM_TranslateCandidateQuery(benchmark::State& state)
{
    const QString sql = CandidateQuery(7);
    for (auto _ : state) {
        detail::Translation t;
        QString error;
        detail::Translate(sql, {}, true, t, &error);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_TranslateCandidateQuery);

void BM_Compact50MB(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.mdb");
    {
        Catalog cat;
        cat.Create(path);
        Table t("Good_Corpus");
        Column id("ID", DataType::Integer);
        id.AutoIncrement = true;
        t.AppendColumn(id);
        t.AppendColumn("Token", DataType::Text, 255);
        t.AppendColumn("Count", DataType::Integer);
        t.AppendKey("PK_ID", KeyType::Primary, "ID");
        cat.AppendTable(t);
        cat.Close();
        Connection db;
        db.Open(path);
        db.BeginTrans();
        const QString filler(200, u'x');
        for (int i = 0; QFileInfo(path).size() < 50 * 1024 * 1024 && i < 1000000; ++i) {
            db.Execute(QStringLiteral("INSERT INTO Good_Corpus (Token, [Count]) VALUES (?, ?)"), {filler + QString::number(i), i});
            if (i % 20000 == 19999) {
                db.CommitTrans();
                db.BeginTrans();
            }
        }
        db.CommitTrans();
        db.Execute("DELETE FROM Good_Corpus WHERE [Count] % 10 = 0");
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
    int n = 0;
    for (auto _ : state) {
        const QString target = dir.filePath(QStringLiteral("out%1.mdb").arg(n++));
        if (!Connection::CompactDatabase(path, target))
            state.SkipWithError("compaction failed");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Compact50MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
