// The spam filter's quality and speed beside bogofilter's on a public corpus of ham and spam
// (one raw message per file, in folders whose names hold "ham" or "spam"). Two-fold
// cross-validation: the odd file numbers of each folder are one fold, the even ones the other;
// each filter is trained on one fold and scores the other, both ways round, each time from an
// empty start. Printed side by side: messages per second trained and scored, ham called spam and
// spam missed at each filter's default thresholds, and 1 - AUC of the scores of both folds.
//
//   junk_compare DATA_DIR [--bogofilter PATH] [--every N] [--scores FILE] [--rounds N]
//
// --scores writes every score Ostrel gave, by file and to the last digit, so that two builds can be
// shown to score alike. --rounds repeats the whole comparison (default 1): each round runs both
// folds, the two filters taking turns, and prints its rates and their ratios; the table gives the
// medians, as a shared machine's load varies from one moment to the next.
//
// The filter trains through AddGoodMessage/AddBadMessage and scores through MessageSpamProbability
// on items of a private profile. Both sides are timed for the same work: bogofilter reads and
// parses each file, so the filter's rates include its own read and parse of each file (timed
// message by message as the mail is delivered into the profile; the store's write of the
// delivery, which bogofilter has no counterpart of, is left out). It trains as the database
// builder does, the items' marks held until the save of the token tables, and its training time
// includes that save and the marks' write. The link scan is left out (no blocklist zones): bogofilter
// asks no network either. bogofilter runs with its built-in configuration on a private word list.
// Hand-run by bench/junk_compare.sh, which fetches the corpus; no test or CI job runs it.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "BenchSupport.h"
#include "junk/clsSpamFilter.h"
#include "platform/err/Err.h"
#include "platform/mail/MailImport.h"
#include "platform/outlook/MAPIFolder.h"
#include "store/classRulesDatabase.h"
#include "testing/LoopbackDnsServer.h"

namespace {

struct Message
{
    QString path;
    bool spam = false;
    int fold = 0;
};

struct Scored
{
    double score = 0;
    bool spam = false;
    bool calledSpam = false;
    QString path;  // the message's file
};

struct Run
{
    qint64 trained = 0;
    double trainSeconds = 0;
    double saveSeconds = 0;  // of trainSeconds, the save of the token tables
    double parseSeconds = 0;  // of trainSeconds and scoreSeconds, the read and parse of the files
    double markSeconds = 0;  // one more message trained and saved after the run
    qint64 scoredCount = 0;
    double scoreSeconds = 0;
    QList<Scored> scored;
};

QList<Message> LoadCorpus(const QString& root, int every)
{
    QList<Message> out;
    const QDir dir(root);
    for (const QString& group : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const bool spam = group.contains(QLatin1String("spam"));
        if (!spam && !group.contains(QLatin1String("ham")))
            continue;
        int n = 0;
        for (const QString& name : QDir(dir.filePath(group)).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
            // Pairs of neighbours are kept or left out together, so that both folds keep their share.
            if (n++ / 2 % every != 0)
                continue;
            bool ok = false;
            const int number = name.section(QLatin1Char('.'), 0, 0).toInt(&ok);
            if (ok)
                out.append({dir.filePath(group + QLatin1Char('/') + name), spam, number % 2});
        }
    }
    return out;
}

QByteArray ReadMessage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray raw = file.readAll();
    // The files begin with an mbox "From " line, which is no header.
    if (raw.startsWith("From ")) {
        const qsizetype nl = raw.indexOf('\n');
        raw = nl < 0 ? QByteArray() : raw.mid(nl + 1);
    }
    return raw;
}

// Trains on the other fold and scores this one, in a private home, profile and rules database.
Run RunOstrel(const QList<Message>& corpus, int testFold, double& deliverPerSecond)
{
    Run run;
    BenchProfile profile;
    classRulesDatabase db;
    db.OpenDatabase(QDir(profile.home.dir.path()).filePath(QStringLiteral("Rules.mdb")), true);
    const Outlook::MAPIFolderPtr inbox = profile.ns->GetDefaultFolder(Outlook::olFolderInbox);

    QList<QPair<Outlook::ItemPtr, const Message*>> train;
    QList<QPair<Outlook::ItemPtr, const Message*>> test;
    double trainParseSeconds = 0, testParseSeconds = 0;
    QElapsedTimer clock;
    clock.start();
    for (const Message& m : corpus) {
        QElapsedTimer parse;
        parse.start();
        const Outlook::ParsedMessage parsed = Outlook::ParseMessage(ReadMessage(m.path));
        (m.fold == testFold ? testParseSeconds : trainParseSeconds) += parse.nsecsElapsed() / 1e9;
        const Outlook::ItemPtr item = inbox->DeliverMessage(parsed);
        Err::Clear();
        if (item)
            (m.fold == testFold ? test : train).append({item, &m});
    }
    deliverPerSecond = corpus.size() / (clock.nsecsElapsed() / 1e9);

    clsSpamFilter filter(&db);
    filter.UriBlocklistZone.clear();
    filter.IpBlocklistZone.clear();
    // As the database builder trains: the marks written after the save of their tokens.
    filter.HoldMarks(true);
    clock.restart();
    for (const auto& [item, m] : train) {
        if (m->spam)
            filter.AddBadMessage(item);
        else
            filter.AddGoodMessage(item);
        Err::Clear();
    }
    const qint64 beforeSave = clock.nsecsElapsed();
    filter.SaveTokenDatabase();
    run.trainSeconds = clock.nsecsElapsed() / 1e9 + trainParseSeconds;
    run.saveSeconds = (clock.nsecsElapsed() - beforeSave) / 1e9;
    run.parseSeconds = trainParseSeconds + testParseSeconds;
    run.trained = train.size();
    filter.HoldMarks(false);

    QList<double> scores;
    scores.reserve(test.size());
    clock.restart();
    for (const auto& [item, m] : test) {
        QString analysis;  // as the junk check of new mail asks: with the analysis text
        scores.append(filter.MessageSpamProbability(item, &analysis));
        Err::Clear();
    }
    run.scoreSeconds = clock.nsecsElapsed() / 1e9 + testParseSeconds;
    run.scoredCount = test.size();

    // "Mark as spam" on one more message: trained and its training saved at once.
    if (!test.isEmpty()) {
        clock.restart();
        filter.AddBadMessage(test.first().first);
        filter.SaveTokenDatabase();
        run.markSeconds = clock.nsecsElapsed() / 1e9;
        Err::Clear();
    }
    for (qsizetype i = 0; i < test.size(); ++i)
        run.scored.append({scores[i], test[i].second->spam, scores[i] > filter.MinimumSpamScore, test[i].second->path});
    return run;
}

// bogofilter in bulk mode over file lists on its standard input; its output, or nothing on failure.
std::optional<QByteArray> Bogofilter(const QString& program, const QStringList& args, const QStringList& files)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted())
        return std::nullopt;
    process.write(files.join(QLatin1Char('\n')).toLocal8Bit() + '\n');
    process.closeWriteChannel();
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() > 2)  // 0 spam, 1 ham, 2 unsure
        return std::nullopt;
    return process.readAllStandardOutput();
}

std::optional<Run> RunBogofilter(const QString& program, const QList<Message>& corpus, int testFold)
{
    Run run;
    QTemporaryDir words;
    const QStringList common{QStringLiteral("-C"), QStringLiteral("-d"), words.path()};
    QStringList ham;
    QStringList spam;
    QStringList test;
    QHash<QString, bool> isSpam;
    for (const Message& m : corpus) {
        if (m.fold == testFold) {
            test << m.path;
            isSpam.insert(m.path, m.spam);
        } else {
            (m.spam ? spam : ham) << m.path;
        }
    }
    QElapsedTimer clock;
    clock.start();
    if (!Bogofilter(program, common + QStringList{QStringLiteral("-n"), QStringLiteral("-b")}, ham)
        || !Bogofilter(program, common + QStringList{QStringLiteral("-s"), QStringLiteral("-b")}, spam))
        return std::nullopt;
    run.trainSeconds = clock.nsecsElapsed() / 1e9;
    run.trained = ham.size() + spam.size();

    clock.restart();
    const std::optional<QByteArray> out =
        Bogofilter(program, common + QStringList{QStringLiteral("-T"), QStringLiteral("-b")}, test);
    run.scoreSeconds = clock.nsecsElapsed() / 1e9;
    if (!out)
        return std::nullopt;
    // One line per file: "path X score", X being S (spam), H (ham) or U (unsure).
    for (const QByteArray& line : out->split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() < 3)
            continue;
        const QString path = QString::fromLocal8Bit(parts.mid(0, parts.size() - 2).join(' '));
        if (!isSpam.contains(path))
            continue;
        run.scored.append({parts.last().toDouble(), isSpam.value(path), parts[parts.size() - 2] == "S", path});
    }
    run.scoredCount = run.scored.size();
    return run;
}

// 1 - the area under the ROC curve: the share of (ham, spam) pairs the score orders wrongly, a tie
// counting half.
double OneMinusAuc(const QList<Scored>& all)
{
    QList<Scored> sorted = all;
    std::sort(sorted.begin(), sorted.end(), [](const Scored& a, const Scored& b) { return a.score < b.score; });
    double wrong = 0;
    qint64 spamBelow = 0;
    qint64 hams = 0;
    qint64 spams = 0;
    for (qsizetype i = 0; i < sorted.size();) {
        qsizetype j = i;
        qint64 tiedHam = 0;
        qint64 tiedSpam = 0;
        for (; j < sorted.size() && sorted[j].score == sorted[i].score; ++j)
            (sorted[j].spam ? tiedSpam : tiedHam)++;
        // Every ham above a spam is a wrongly ordered pair.
        wrong += double(tiedHam) * spamBelow + 0.5 * double(tiedHam) * tiedSpam;
        spamBelow += tiedSpam;
        hams += tiedHam;
        spams += tiedSpam;
        i = j;
    }
    return hams && spams ? wrong / (double(hams) * spams) : 0;
}

struct Figures
{
    QString trainRate, trainRateWithoutSave, scoreRate, hamAsSpam, spamMissed, oneMinusAuc;
};

// The quality figures of the runs; the rates are filled in from the rounds' medians.
Figures Summarise(const QList<Run>& runs)
{
    qint64 hams = 0, spams = 0, hamAsSpam = 0, spamMissed = 0;
    QList<Scored> all;
    for (const Run& run : runs) {
        for (const Scored& s : run.scored) {
            (s.spam ? spams : hams)++;
            hamAsSpam += !s.spam && s.calledSpam;
            spamMissed += s.spam && !s.calledSpam;
        }
        all += run.scored;
    }
    auto share = [](qint64 n, qint64 of) {
        return QStringLiteral("%1/%2 (%3 %)").arg(n).arg(of).arg(of ? 100.0 * n / of : 0, 0, 'f', 2);
    };
    return {{}, {}, {}, share(hamAsSpam, hams), share(spamMissed, spams), QString::number(OneMinusAuc(all), 'f', 4)};
}

// Messages a second of one round (both folds) of one filter.
struct SideRates
{
    double train = 0;
    double trainWithoutSave = 0;
    double score = 0;
};

struct RoundRates
{
    SideRates ostrel;
    SideRates bogo;
};

SideRates Rates(const QList<Run>& runs)
{
    double trainSeconds = 0, saveSeconds = 0, scoreSeconds = 0;
    qint64 trained = 0, scored = 0;
    for (const Run& run : runs) {
        trainSeconds += run.trainSeconds;
        saveSeconds += run.saveSeconds;
        scoreSeconds += run.scoreSeconds;
        trained += run.trained;
        scored += run.scoredCount;
    }
    return {trained / trainSeconds, saveSeconds > 0 ? trained / (trainSeconds - saveSeconds) : 0, scored / scoreSeconds};
}

// Every score of the runs, to the last digit, one line a file in the order of the file names.
QString ScoresOf(const QList<Run>& runs)
{
    QStringList lines;
    for (const Run& run : runs)
        for (const Scored& s : run.scored)
            lines << s.path + QLatin1Char('\t') + QString::number(s.score, 'g', 17);
    lines.sort();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString bogofilter = QStringLiteral("bogofilter");
    int every = 1;
    QString data;
    QString scoresFile;
    int roundsWanted = 1;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--bogofilter") && i + 1 < args.size())
            bogofilter = args[++i];
        else if (args[i] == QLatin1String("--scores") && i + 1 < args.size())
            scoresFile = args[++i];
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            roundsWanted = args[++i].toInt();
        else if (args[i] == QLatin1String("--every") && i + 1 < args.size())
            every = std::max(1, args[++i].toInt());
        else
            data = args[i];
    }
    if (data.isEmpty()) {
        std::fprintf(stderr, "usage: junk_compare DATA_DIR [--bogofilter PATH] [--every N] [--scores FILE] [--rounds N]\n");
        return 2;
    }
    // Nothing here may ask a real resolver.
    LoopbackDnsServer dns;
    qputenv("OSTREL_DNS_SERVER", QStringLiteral("127.0.0.1:%1").arg(dns.port()).toLatin1());

    const QList<Message> corpus = LoadCorpus(data, every);
    const qint64 spams = std::count_if(corpus.begin(), corpus.end(), [](const Message& m) { return m.spam; });
    std::printf("%lld messages (%lld ham, %lld spam), two folds by odd and even file numbers\n",
                static_cast<long long>(corpus.size()), static_cast<long long>(corpus.size() - spams),
                static_cast<long long>(spams));
    if (corpus.isEmpty())
        return 2;

    const int rounds = std::max(1, roundsWanted);
    QList<Run> ostrel;  // of the first round: the quality figures and scores are the same in every round
    QList<Run> bogo;
    QList<RoundRates> rates;
    double deliverRate = 0;
    double saveSeconds = 0;
    double markSeconds = 0;
    double parseSeconds = 0;
    for (int round = 0; round < rounds; ++round) {
        QList<Run> ostrelRound;
        QList<Run> bogoRound;
        for (int fold = 0; fold < 2; ++fold) {
            double rate = 0;
            ostrelRound.append(RunOstrel(corpus, fold, rate));
            deliverRate += rate / 2 / rounds;
            saveSeconds += ostrelRound.last().saveSeconds / rounds;
            parseSeconds += ostrelRound.last().parseSeconds / rounds;
            markSeconds += ostrelRound.last().markSeconds / 2 / rounds;
            std::optional<Run> b = RunBogofilter(bogofilter, corpus, fold);
            if (!b) {
                std::fprintf(stderr, "bogofilter (%s) failed\n", qPrintable(bogofilter));
                return 1;
            }
            bogoRound.append(*b);
        }
        if (round == 0) {
            ostrel = ostrelRound;
            bogo = bogoRound;
        } else if (ScoresOf(ostrelRound) != ScoresOf(ostrel)) {
            std::fprintf(stderr, "round %d scored differently from the first\n", round + 1);
            return 1;
        }
        rates.append({Rates(ostrelRound), Rates(bogoRound)});
        if (rounds > 1) {
            const RoundRates& r = rates.last();
            std::printf("round %d: trained %.0f / %.0f messages/s (%.2fx), scored %.0f / %.0f messages/s (%.2fx)\n",
                        round + 1, r.ostrel.train, r.bogo.train, r.ostrel.train / r.bogo.train, r.ostrel.score,
                        r.bogo.score, r.ostrel.score / r.bogo.score);
            std::fflush(stdout);
        }
    }
    if (!scoresFile.isEmpty()) {
        // Every score Ostrel gave, to the last digit, by file: two builds must write the same file.
        QFile out(scoresFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(ScoresOf(ostrel).toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(scoresFile));
            return 1;
        }
    }
    auto median = [&](auto rate) {
        QList<double> values;
        for (const RoundRates& r : std::as_const(rates))
            values.append(rate(r));
        std::sort(values.begin(), values.end());
        const qsizetype n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    Figures o = Summarise(ostrel);
    Figures b = Summarise(bogo);
    auto number = [](double value) { return QString::number(value, 'f', 0); };
    o.trainRate = number(median([](const RoundRates& r) { return r.ostrel.train; }));
    o.trainRateWithoutSave = number(median([](const RoundRates& r) { return r.ostrel.trainWithoutSave; }));
    b.trainRateWithoutSave = QStringLiteral("-");
    o.scoreRate = number(median([](const RoundRates& r) { return r.ostrel.score; }));
    b.trainRate = number(median([](const RoundRates& r) { return r.bogo.train; }));
    b.scoreRate = number(median([](const RoundRates& r) { return r.bogo.score; }));
    const double trainRatio = median([](const RoundRates& r) { return r.ostrel.train / r.bogo.train; });
    const double scoreRatio = median([](const RoundRates& r) { return r.ostrel.score / r.bogo.score; });
    auto row = [](const char* what, const QString& left, const QString& right) {
        std::printf("| %-34s | %-22s | %-22s |\n", what, qPrintable(left), qPrintable(right));
    };
    std::printf("\n");
    row("", QStringLiteral("Ostrel"), QStringLiteral("bogofilter"));
    std::printf("|%s|%s|%s|\n", QByteArray(36, '-').constData(), QByteArray(24, '-').constData(),
                QByteArray(24, '-').constData());
    row("messages/s trained", o.trainRate, b.trainRate);
    row("  without saving the tables", o.trainRateWithoutSave, b.trainRateWithoutSave);
    row("messages/s scored", o.scoreRate, b.scoreRate);
    row("Ostrel's rate over bogofilter's", QStringLiteral("trained %1x").arg(trainRatio, 0, 'f', 2),
        QStringLiteral("scored %1x").arg(scoreRatio, 0, 'f', 2));
    row("ham called spam (default cut-off)", o.hamAsSpam, b.hamAsSpam);
    row("spam missed (default cut-off)", o.spamMissed, b.spamMissed);
    row("1 - AUC", o.oneMinusAuc, b.oneMinusAuc);
    if (rounds > 1)
        std::printf("\nRates and ratios: medians of %d rounds (the ratio of each round, then their median).\n", rounds);
    std::printf("\nCut-offs: Ostrel spam above 0.8 (Minimum Spam Score); bogofilter spam above 0.99.\n"
                "Both sides' rates include reading and parsing each file; Ostrel's read and parse alone: %.0f "
                "messages/s.\n"
                "Ostrel's training time includes %.2f s of saving the token tables (both folds).\n"
                "Ostrel's delivery of the mail into its profile (its store's write not timed above): %.0f messages/s.\n"
                "One more message marked as spam on a trained filter, its training saved: %.0f ms.\n",
                2.0 * corpus.size() / parseSeconds, saveSeconds, deliverRate, markSeconds * 1000);
    return 0;
}
