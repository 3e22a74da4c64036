// The first start of a user of the first version: the engine starts on a new data folder that holds
// a version-1 incoming rules file of 10,000 or 100,000 rows, loads it and converts every row into
// the rules database. Measured is the whole engine start, of which the conversion is nearly all.
// Also the check made before such a file is loaded, on a file whose one row has 100,000 or
// 200,000 cells (those past the columns empty): its cost must grow with the row, not its square.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "BenchSupport.h"
#include "core/Hooks.h"
#include "core/modGlobals.h"
#include "engine/EngineHooks.h"
#include "engine/RuleFilesV1.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "platform/outlook/Application.h"
#include "store/classRulesDatabase.h"

namespace {

// A version-1 incoming rules file: one sender a row, filed into one of twenty folders.
QByteArray RulesFile(int rows)
{
    QByteArray file = "8," + QByteArray::number(rows) +
                      "\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
                      "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n";
    for (int i = 0; i < rows; ++i)
        file += QStringLiteral("user%1@host%2.example,,,,\\\\Personal Folders\\Inbox\\F%3,M,TRUE,FALSE\r\n")
                    .arg(i)
                    .arg(i % 50)
                    .arg(i % 20)
                    .toUtf8();
    return file;
}

void BM_FirstStartConvertsVersion1Rules(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QByteArray file = RulesFile(rows);
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        for (const char* sub : {"data", "config", "tmp", "install"})
            QDir(home.path()).mkpath(QLatin1String(sub));
        qputenv("XDG_DATA_HOME", QDir(home.path()).filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath("config").toUtf8());
        qputenv("TMPDIR", QDir(home.path()).filePath("tmp").toUtf8());
        Outlook::ApplicationPtr app = Outlook::Application::Open(QStringLiteral("Bench"));
        gOutlook = app.get();
        gDataPath = QDir(home.path()).filePath(QStringLiteral("data/Ostrel/Bench%1").arg(++run));
        QDir().mkpath(gDataPath);
        QFile out(gDataPath + QStringLiteral("/Incoming Mail.csv"));
        if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) {
            state.SkipWithError("cannot write the rules file");
            break;
        }
        out.close();
        auto engine = std::make_unique<classOstrel>();
        engine->SetLogFile(nullptr);
        state.ResumeTiming();

        engine->InitialiseEngine();

        state.PauseTiming();
        if (engine->RulesDatabase()->RuleCount() != rows)
            state.SkipWithError("not every row was converted");
        engine->Quit();
        engine.reset();
        gOutlook = nullptr;
        gDataPath.clear();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_FirstStartConvertsVersion1Rules)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CheckRowOfManyCells(benchmark::State& state)
{
    const int cells = int(state.range(0));
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Incoming Mail.csv"));
    QFile out(path);
    const QByteArray file = RulesFile(0) + "a@b.example,,,,\\\\PF\\X,M,TRUE,FALSE" + QByteArray(cells - 8, ',') + "\r\n";
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) {
        state.SkipWithError("cannot write the rules file");
        return;
    }
    out.close();
    for (auto _ : state) {
        QString why;
        if (!RuleFilesV1::CheckFile(RuleFilesV1::Kind::Incoming, path, &why))
            state.SkipWithError(why.toStdString().c_str());
    }
    state.counters["cells"] = cells;
    state.counters["bytes"] = double(file.size());
}
BENCHMARK(BM_CheckRowOfManyCells)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
