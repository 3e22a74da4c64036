/*
 * Keeps the trained state of the spam engine in step with the rules database. Loading moves the
 * reserved count rows out of the body dictionaries into the live message counts, with a copy as
 * last saved; training then changes the live side alone, and the difference tells a save that
 * there is work. A save writes all four corpora and both counts in one transaction, and only after
 * its commit moves the saved state on and writes the held marks.
 */
#include "junk/clsSpamFilter.h"

#include <QString>

#include "core/ErrorTrap.h"
#include "core/clsLogFile.h"
#include "core/modWindowHelpers.h"
#include "junk/dns/LinkAnswerCache.h"
#include "junk/TokenPairIndex.h"
#include "junk/TokenTally.h"
#include "junk/clsCorpus.h"
#include "platform/err/Err.h"
#include "platform/jet/Connection.h"
#include "platform/mapi/PMapiWrapper.h"
#include "store/classRulesDatabase.h"

namespace {
const QString kGoodItems = QStringLiteral("Good Items Count");
const QString kBadItems = QStringLiteral("Bad Items Count");

// The reserved count row of a body corpus: its value, removed from the dictionary; 0 when none.
int32_t TakeCount(clsCorpus& corpus, const QString& row)
{
    TokenDictionary& dictionary = corpus.SortedDictionary();
    if (!dictionary.contains(row))
        return 0;
    const int32_t count = dictionary.count(row);
    dictionary.remove(row, false);
    return count;
}
}  // namespace

const QString clsSpamFilter::kGoodMark = QStringLiteral("Ost-SpamCorpusGood");
const QString clsSpamFilter::kBadMark = QStringLiteral("Ost-SpamCorpusBad");

clsSpamFilter::clsSpamFilter(classRulesDatabase* rulesDatabase, const QString& dataPath, QObject* parent)
    : QObject(parent), m_db(rulesDatabase), m_bodyPairs(std::make_unique<TokenPairIndex>()),
      m_headerPairs(std::make_unique<TokenPairIndex>()), m_scoreTally(std::make_unique<TokenTally>())
{
    Err::Attempt attempt;
    ShowSplashStatus(QStringLiteral("Initialising spam engine..."));
    m_mapi = std::make_unique<PMapiWrapper>();
    m_mapi->Initialize();
    // The pending error is cleared after each step, so a failed MAPI start does not keep the
    // corpora or the header tests from loading.
    Err::Clear();
    LoadCorpora(dataPath);
    Err::Clear();
    LoadSpamHeaders();
    Err::Clear();
    SetDefaults();
    MaximumHamScore = 0.2;
    MinimumSpamScore = 0.8;
    m_spamLinksMeanDefiniteJunk = false;
    m_useExistingSpamHeaders = false;
    m_useJunkSuspectsFolder = false;
    m_balanceMessageData = true;
    ShowSplashStatus(QStringLiteral("Spam engine initialised."));
}

clsSpamFilter::~clsSpamFilter()
{
    Err::Preserve keep;
    if (m_mapi)
        m_mapi->Uninitialize();
    Err::Clear();
}

void clsSpamFilter::SetDefaults()
{
    GoodTokenWeight = 2;
    MinTokenCount = 0;
    MinCountForInclusion = 5;
    MinScore = 0.011;
    MaxScore = 0.99;
    LikelySpamScore = 0.9998;
    CertainSpamScore = 0.9999;
    CertainSpamCount = 10;
    InterestingWordCount = 20;
}

void clsSpamFilter::LoadCorpora(const QString& dataPath)
{
    auto make = [&](const QString& file, const QString& table) {
        auto corpus = std::make_unique<clsCorpus>(m_db);
        // An empty path passes no file name at all; joined with the slash it would name
        // "/corpus_good.csv" at the root.
        corpus->LoadCorpusDB(dataPath.isEmpty() ? QString() : dataPath + QLatin1Char('/') + file, table);
        return corpus;
    };
    m_goodBody = make(QStringLiteral("corpus_good.csv"), QStringLiteral("Good_Corpus"));
    m_badBody = make(QStringLiteral("corpus_bad.csv"), QStringLiteral("Bad_Corpus"));
    m_goodHeaders = make(QStringLiteral("corpus_goodheaders.csv"), QStringLiteral("Good_Headers"));
    m_badHeaders = make(QStringLiteral("corpus_badheaders.csv"), QStringLiteral("Bad_Headers"));
    // Live and saved counts start equal, so a fresh load does not look like unsaved training.
    m_goodCount = m_savedGoodCount = TakeCount(*m_goodBody, kGoodItems);
    m_badCount = m_savedBadCount = TakeCount(*m_badBody, kBadItems);
    // Called for the removal alone: message counts come from the body corpora, and a count row
    // left in a header dictionary would pass for a token.
    TakeCount(*m_goodHeaders, kGoodItems);
    TakeCount(*m_badHeaders, kBadItems);
}

int32_t clsSpamFilter::GoodCorpusVersion() const
{
    return m_goodBody->CorpusVersion();
}

int32_t clsSpamFilter::BadCorpusVersion() const
{
    return m_badBody->CorpusVersion();
}

void clsSpamFilter::ClearData()
{
    m_goodBody->ClearDictionary();
    m_badBody->ClearDictionary();
    m_goodHeaders->ClearDictionary();
    m_badHeaders->ClearDictionary();
    // The saved counts stay as they were, so clearing after 40 saved messages leaves 0 against 40
    // and the next save writes the change.
    m_goodCount = 0;
    m_badCount = 0;
}

int32_t clsSpamFilter::AddGoodData(const QString& strData, const QString& strHeaders)
{
    int64_t n = m_goodBody->ProcessData(strData);
    if (!strHeaders.isEmpty())
        n += m_goodHeaders->ProcessData(strHeaders);
    ++m_goodCount;
    // The sum is taken in 64 bits and capped: 2,000,000,000 tokens from each text would overflow
    // 32 bits and come back as 2,147,483,647.
    return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

int32_t clsSpamFilter::AddBadData(const QString& strData, const QString& strHeaders)
{
    int64_t n = m_badBody->ProcessData(strData);
    if (!strHeaders.isEmpty())
        n += m_badHeaders->ProcessData(strHeaders);
    ++m_badCount;
    return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

bool clsSpamFilter::HasUnsavedTraining() const
{
    // The counts are compared on their own because a message that yields no tokens still raises
    // its count.
    return m_goodCount != m_savedGoodCount || m_badCount != m_savedBadCount || m_goodBody->HasUnsavedChanges()
           || m_badBody->HasUnsavedChanges() || m_goodHeaders->HasUnsavedChanges()
           || m_badHeaders->HasUnsavedChanges();
}

void clsSpamFilter::SaveTokenDatabase()
{
    // The header tests have a transaction of their own, so a failure there does not roll back the
    // training saved below.
    if (m_spamHeaders.tests() != m_savedSpamHeaders)
        SaveSpamHeaders();
    if (!HasUnsavedTraining()) {
        // With nothing to write, the tables already hold the tokens behind the held marks.
        WriteHeldMarks();
        return;
    }
    Err::Attempt attempt;
    Jet::Connection* connection = m_db ? m_db->Connection() : nullptr;
    if (!connection || !connection->IsOpen()) {
        Err::Raise(Err::ObjectVariableNotSet, QStringLiteral("The rules database is not open"));
    } else if (connection->BeginTrans()) {
        const bool written = m_badBody->WriteChanges(*connection, {{kBadItems, m_badCount}})
                             && m_goodBody->WriteChanges(*connection, {{kGoodItems, m_goodCount}})
                             && m_badHeaders->WriteChanges(*connection) && m_goodHeaders->WriteChanges(*connection);
        if (written && connection->CommitTrans()) {
            // Marking the corpora saved before the commit would lose their changes from the next
            // try if the commit failed.
            for (clsCorpus* corpus : {m_badBody.get(), m_goodBody.get(), m_badHeaders.get(), m_goodHeaders.get()})
                corpus->MarkSaved();
            m_savedGoodCount = m_goodCount;
            m_savedBadCount = m_badCount;
            WriteHeldMarks();
        } else {
            // Taken before the rollback, which could otherwise replace the error that caused it.
            const Err::Record failure = attempt.Take();
            connection->RollbackTrans();
            Err::Raise(failure.number ? failure : Err::Record{Err::DeviceIOError, QStringLiteral("Saving failed"), {}});
        }
    }
    LogPendingError(QStringLiteral("SpamFilter->SaveTokenDatabase"));
}

void clsSpamFilter::Balance(const Outlook::ItemPtr& oMessage, bool bMessageIsGood)
{
    if (!m_balanceMessageData)
        return;
    Err::Attempt attempt;
    // Only the side that lags is trained: at 12 bad and 9 good a good message is added and a bad
    // one ignored, and at equal counts neither is.
    if (m_badCount > m_goodCount && bMessageIsGood)
        AddGoodMessage(oMessage);
    else if (m_goodCount > m_badCount && !bMessageIsGood)
        AddBadMessage(oMessage);
    Err::Clear();
}

void clsSpamFilter::SetLogClass(clsLogFile* LogFileClass)
{
    // The log is not owned, and null is ignored: a log once set can be replaced but not removed.
    if (LogFileClass)
        m_log = LogFileClass;
}

void clsSpamFilter::LogMessage(const QString& source, const QString& text, int16_t level) const
{
    if (m_log)
        m_log->AddLog(QStringLiteral("SpamFilter->") + source + QStringLiteral(": ") + text, level);
}
