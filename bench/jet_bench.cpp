// The database layer on its hot path (the candidate-rule query run for every message) and on its
// slowest operation (compaction, run at every close of the rules database).
//
// Note on the query figures: SQLite builds a small temporary b-tree for each IN list and frees it
// at the end of the statement. In a fresh process glibc hands that memory back to the system at
// every free and asks for it again at the next query, which shows as page faults; run with
// MALLOC_TRIM_THRESHOLD_=268435456 to see the figures of a process whose heap has settled.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "BenchSupport.h"
#include "platform/jet/Catalog.h"
#include "platform/jet/Connection.h"
#include "platform/jet/JetDialect.h"
#include "platform/jet/Recordset.h"

namespace {

using namespace Jet;

// A Rules table of 10,000 rules with an index on the sender; anySender of them apply to every
// sender (empty FromEmail) and so are candidates for every message.
struct RulesFixture
{
    QTemporaryDir dir;
    Connection db;

    explicit RulesFixture(int anySender)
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
            const QString from = i % (10000 / anySender) == 0 ? QString() : QStringLiteral("user%1@domain%2.com").arg(i % 5000).arg(i % 100);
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

// The fixtures live until main drops them: their connections must close before the database
// layer's own process-wide state goes at exit.
std::map<int, std::unique_ptr<RulesFixture>>& Fixtures()
{
    static std::map<int, std::unique_ptr<RulesFixture>> fixtures;
    return fixtures;
}

RulesFixture& Fixture(int anySender)
{
    auto& f = Fixtures()[anySender];
    if (!f)
        f = std::make_unique<RulesFixture>(anySender);
    return *f;
}

void BM_CandidateRuleQuery(benchmark::State& state)
{
    RulesFixture& fixture = Fixture(state.range(0));
    int n = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        RecordsetPtr rs = fixture.db.OpenRecordset(CandidateQuery(n++));
        rows += rs ? rs->RecordCount() : 0;
        benchmark::DoNotOptimize(rs);
    }
    state.counters["rows/query"] = benchmark::Counter(double(rows) / double(n));
}
BENCHMARK(BM_CandidateRuleQuery)->Arg(1)->Arg(20);

// The same query text every time: what the statement cache saves beyond translation.
void BM_CandidateRuleQuerySameText(benchmark::State& state)
{
    RulesFixture& fixture = Fixture(state.range(0));
    const QString sql = CandidateQuery(7);
    for (auto _ : state) {
        RecordsetPtr rs = fixture.db.OpenRecordset(sql);
        benchmark::DoNotOptimize(rs);
    }
}
BENCHMARK(BM_CandidateRuleQuerySameText)->Arg(1)->Arg(20);

// The floor: the same query prepared once and run straight through SQLite's C API, on the same
// file, reading the same columns.
void BM_CandidateRuleQueryPlainSqlite(benchmark::State& state)
{
    RulesFixture& fixture = Fixture(state.range(0));
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(fixture.dir.filePath("Rules.mdb")).constData(), &db,
                    SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ID, BodyContains, SubjectContains, StopProcessing, rowid FROM Rules WHERE Enabled = 1 AND "
                       "FromEmail IN (?, ?, ?) AND ToEmail IN (?, ?, ?) AND IncomingRule = 1 ORDER BY Priority",
                       -1, &stmt, nullptr);
    int n = 0;
    for (auto _ : state) {
        const QByteArray sender = QStringLiteral("user%1@domain%2.com").arg(n % 5000).arg(n % 100).toUtf8();
        const QByteArray domain = QStringLiteral("@domain%1.com").arg(n % 100).toUtf8();
        ++n;
        sqlite3_bind_text(stmt, 1, "", 0, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, sender.constData(), sender.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, domain.constData(), domain.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, "", 0, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 5, "me@example.org", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 6, "@example.org", -1, SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int(stmt, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 2));
            benchmark::DoNotOptimize(sqlite3_column_int(stmt, 3));
            ++rows;
        }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_CandidateRuleQueryPlainSqlite)->Arg(1)->Arg(20);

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

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] { Fixtures().clear(); });
}
