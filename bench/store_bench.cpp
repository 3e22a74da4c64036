// The rules database on its hot and heavy paths: opening a file of 10,000 rules (with the priority
// check), the message analyser's candidate-rule query over those rules, and the compaction of a
// 50 MB file on close.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "core/modHelpers.h"
#include "store/classRulesDatabase.h"

namespace {

// Times opening, querying and compacting database files that are built once per process in one
// shared temporary folder. A builder fills its file at its first call, closes it and keeps the
// path in a static, so later calls return at once. The benchmarks fetch that path before their
// timed loop, which keeps the building out of the figures, and then open the file through a
// classRulesDatabase of their own. The folder is itself a static, so it is removed with its files
// when the process exits normally.
QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// 10,000 rules as a large user's file might hold them: most for one sender address, some for a
// whole domain, a hundred for any sender; about a tenth of them disabled or for sent mail.
QString TenThousandRules()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    path = Folder().filePath(QStringLiteral("Rules10k.mdb"));
    classRulesDatabase db;
    db.OpenDatabase(path, true);
    // One transaction spans all 20,000 inserts, two for each rule, so they are not committed one
    // by one.
    db.Connection()->BeginTrans();
    for (int i = 0; i < 10000; ++i) {
        QString from;
        if (i % 100 == 0)
            from = QString();
        else if (i % 20 == 0)
            from = QStringLiteral("@domain%1.com").arg(i % 700);
        else
            from = QStringLiteral("user%1@domain%2.com").arg(i).arg(i % 700);
        const QString to = (i % 50 == 0) ? QStringLiteral("me@home.org") : QString();
        const bool incoming = i % 17 != 0;
        const bool enabled = i % 13 != 0;
        // The first arg fills both places of %1, the name and the priority. The calls with several
        // strings then fill their markers in one pass, so a percent sign inside an address could
        // not be taken for a marker.
        db.RunCommand(QStringLiteral("INSERT INTO Rules (RuleName, Priority, FromEmail, ToEmail, SubjectContains, "
                                     "BodyContains, StopProcessing, IncomingRule, GroupID, Enabled) VALUES ('Rule %1', "
                                     "%1, '%2', '%3', '%4', '', FALSE, %5, 0, %6)")
                          .arg(i + 1)
                          .arg(from, to, i % 3 ? QString() : QStringLiteral("invoice"))
                          .arg(classRulesDatabase::SQLBoolean(incoming), classRulesDatabase::SQLBoolean(enabled)));
        // RuleID i + 1 is the number the rule above carries in its name and priority, which gives
        // each rule one action row.
        db.RunCommand(QStringLiteral("INSERT INTO RuleActions (RuleID, Copy, TargetFolder, [Delete], MarkAsRead, "
                                     "ChangeImportanceTo, ForwardTo, AutoReply) VALUES (%1, FALSE, "
                                     "'\\\\Personal Folders\\Folder %1', FALSE, FALSE, '', '', '')")
                          .arg(i + 1));
    }
    db.Connection()->CommitTrans();
    db.CloseDatabase();
    return path;
}

// Only the close is kept off the clock. The database object is made and destroyed inside the timed
// part, though by the time it is destroyed it is already closed.
void BM_OpenDatabase10kRules(benchmark::State& state)
{
    const QString path = TenThousandRules();
    for (auto _ : state) {
        classRulesDatabase db;
        benchmark::DoNotOptimize(db.OpenDatabase(path));
        state.PauseTiming();
        db.CloseDatabase();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenDatabase10kRules)->Unit(benchmark::kMicrosecond);

// The analyser's query for one message: sender, its domain or any sender; the recipients, their
// domains or any recipient; the direction; enabled rules; in priority order. Every row is read.
QString CandidateQuery(int message, bool asInList)
{
    const QString sender = QStringLiteral("user%1@domain%2.com").arg(message % 10000).arg(message % 700);
    const QString senderDomain = GetEmailDomain(sender);
    const QStringList recipients{QStringLiteral("me@home.org"), QStringLiteral("team@work.net")};
    QStringList from{QString(), sender, senderDomain};
    QStringList to{QString()};
    for (const QString& r : recipients)
        to << r << GetEmailDomain(r);
    // Writes the same test in two forms, FromEmail IN ('a', 'b') or (FromEmail='a' OR
    // FromEmail='b'). The brackets of the second are needed because AND binds tighter than OR in
    // the query around it.
    auto oneOf = [asInList](const QString& column, const QStringList& values) {
        QStringList parts;
        for (const QString& v : values)
            parts << (asInList ? QString() : column + QLatin1Char('=')) + QLatin1Char('\'') + SQLEscapeString(v)
                         + QLatin1Char('\'');
        return asInList ? column + QStringLiteral(" IN (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')')
                        : QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    };
    return QStringLiteral("SELECT ID, SubjectContains, BodyContains, StopProcessing FROM Rules WHERE Enabled=TRUE AND ")
           + oneOf(QStringLiteral("FromEmail"), from) + QStringLiteral(" AND ") + oneOf(QStringLiteral("ToEmail"), to)
           + QStringLiteral(" AND IncomingRule=TRUE ORDER BY Priority");
}

// Opening the file is not timed, but building the query text is, along with running it and reading
// its rows. Steps of 7919 spread the senders over the rules, and a null recordset counts as no
// rows.
void CandidateQuery(benchmark::State& state, bool asInList)
{
    classRulesDatabase db;
    db.OpenDatabase(TenThousandRules());
    int message = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        Jet::RecordsetPtr rs = db.GetRS(CandidateQuery(message++ * 7919, asInList));
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            benchmark::DoNotOptimize(rs->Value(QStringLiteral("SubjectContains")));
            benchmark::DoNotOptimize(rs->Value(QStringLiteral("ID")));
            ++rows;
        }
    }
    state.counters["rows"] = benchmark::Counter(double(rows) / double(state.iterations()));
}

void BM_CandidateQuery10kRules_Or(benchmark::State& state)
{
    CandidateQuery(state, false);
}
BENCHMARK(BM_CandidateQuery10kRules_Or)->Unit(benchmark::kMicrosecond);

void BM_CandidateQuery10kRules_In(benchmark::State& state)
{
    CandidateQuery(state, true);
}
BENCHMARK(BM_CandidateQuery10kRules_In)->Unit(benchmark::kMicrosecond);

// A 50 MB file (mostly corpus tokens), compacted by every close.
QString FiftyMegabytes()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    path = Folder().filePath(QStringLiteral("Rules50MB.mdb"));
    classRulesDatabase db;
    db.OpenDatabase(path, true);
    db.Connection()->BeginTrans();
    const QString filler = QString(200, QLatin1Char('t'));
    // The inner loop advances i, so the size is checked once per 10,000 rows and the file may end
    // somewhat over 50 MB. A new QFileInfo each time avoids a cached size.
    for (int i = 0; QFileInfo(path).size() < 50 * 1024 * 1024;) {
        for (const int end = i + 10000; i < end; ++i)
            db.RunCommand(QStringLiteral("INSERT INTO Good_Corpus (Token, [Count]) VALUES ('%1%2', %3)")
                              .arg(filler.left(40 + i % 150))
                              .arg(i)
                              .arg(i % 97));
        // Committing before the size check lets it see the batch just written. The transaction
        // begun next is the one the commit after the loop ends.
        db.Connection()->CommitTrans();
        db.Connection()->BeginTrans();
    }
    db.Connection()->CommitTrans();
    db.CloseDatabase();
    return path;
}

// The reverse of the opening benchmark: the open is off the clock and the close is timed. From the
// second pass on, the file is one that an earlier pass has already closed.
void BM_Compact50MB(benchmark::State& state)
{
    const QString path = FiftyMegabytes();
    classRulesDatabase db;
    for (auto _ : state) {
        state.PauseTiming();
        db.OpenDatabase(path);
        state.ResumeTiming();
        db.CloseDatabase();
    }
    // Read after the last close, so this is the size the file is left with.
    state.counters["MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Compact50MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
