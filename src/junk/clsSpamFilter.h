#pragma once
#include <QHash>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "junk/SpamHeaderList.h"
#include "platform/net/Resolver.h"
#include "platform/outlook/OutlookTypes.h"

class classRulesDatabase;
class clsCorpus;
class LinkAnswerCache;
class clsLogFile;
class PMapiWrapper;
class TokenPairIndex;
class TokenTally;

// The spam engine: four token corpora (good and bad message bodies, good and bad headers), the
// counts of trained messages, the tuning of the word-statistics score, the thresholds and
// switches, and the score counters. The engine makes the one instance once its rules database is
// open, gives it the log, pushes the "Antispam" options into it, and saves it when it stops.
//
// Training changes memory; SaveTokenDatabase writes what changed (rows and counts) in one
// transaction, and the callers that train call it after each command, queue slice or build step,
// so the tables lag the items' marks by one batch at most. A caller that holds the marks (the
// database builder) has them written only after the save that holds their tokens, so that no
// mark outlives its tokens.
//
// An analysis text argument works in and out: "x" asks for none and is left as it is; any other
// text is replaced by the analysis; a null pointer asks for none.
class clsSpamFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double MinimumSpamScore MEMBER MinimumSpamScore)
    Q_PROPERTY(double MaximumHamScore MEMBER MaximumHamScore)
    Q_PROPERTY(int MessagesChecked MEMBER MessagesChecked)
    Q_PROPERTY(int SpamIdentified MEMBER SpamIdentified)
    Q_PROPERTY(int GoodCount READ GoodCount)
    Q_PROPERTY(int BadCount READ BadCount)
    Q_PROPERTY(int GoodCorpusVersion READ GoodCorpusVersion)
    Q_PROPERTY(int BadCorpusVersion READ BadCorpusVersion)

public:
    static const QString kGoodMark;  // "Ost-SpamCorpusGood"
    static const QString kBadMark;   // "Ost-SpamCorpusBad"

    // Loads the corpora and message counts from the rules database (legacy corpus files in
    // dataPath are imported once), sets the defaults and opens its own MAPI helper, showing its
    // progress on the splash window. Without a database the corpora stay empty and unsaved.
    explicit clsSpamFilter(classRulesDatabase* rulesDatabase = nullptr, const QString& dataPath = {},
                           QObject* parent = nullptr);
    ~clsSpamFilter() override;
    clsSpamFilter(const clsSpamFilter&) = delete;
    clsSpamFilter& operator=(const clsSpamFilter&) = delete;

    // Tuning of the word-statistics score.
    int16_t GoodTokenWeight = 2;
    int16_t MinTokenCount = 0;  // kept and returned; nothing reads it
    int16_t MinCountForInclusion = 5;
    double MinScore = 0.011;
    double MaxScore = 0.99;
    double LikelySpamScore = 0.9998;
    double CertainSpamScore = 0.9999;
    int16_t CertainSpamCount = 10;
    int16_t InterestingWordCount = 20;
    // The not-junk and junk thresholds of a message's score, between 0 and 1.
    double MaximumHamScore = 0.2;
    double MinimumSpamScore = 0.8;
    int32_t MessagesChecked = 0;
    int32_t SpamIdentified = 0;

    bool BalanceMessageData() const { return m_balanceMessageData; }
    void setBalanceMessageData(bool bYes) { m_balanceMessageData = bYes; }
    bool SpamLinksMeanDefiniteJunk() const { return m_spamLinksMeanDefiniteJunk; }
    void setSpamLinksMeanDefiniteJunk(bool bYes) { m_spamLinksMeanDefiniteJunk = bYes; }
    bool UseJunkSuspectsFolder() const { return m_useJunkSuspectsFolder; }
    void setUseJunkSuspectsFolder(bool bYes) { m_useJunkSuspectsFolder = bYes; }
    bool UseExistingSpamHeaders() const { return m_useExistingSpamHeaders; }
    void setUseExistingSpamHeaders(bool bValue) { m_useExistingSpamHeaders = bValue; }

    int32_t GoodCorpusVersion() const;
    int32_t BadCorpusVersion() const;
    int32_t GoodCount() const { return m_goodCount; }
    int32_t BadCount() const { return m_badCount; }

    // Empties the four corpora (raising their versions, so every earlier mark is stale) and the
    // message counts.
    Q_INVOKABLE void ClearData();
    // Trains raw texts into the good (bad) corpora and counts one message; marks nothing.
    Q_INVOKABLE int32_t AddGoodData(const QString& strData, const QString& strHeaders = {});
    Q_INVOKABLE int32_t AddBadData(const QString& strData, const QString& strHeaders = {});
    // Writes the trained rows and counts changed since the last save in one transaction, rolled
    // back whole on failure (logged here, the changes kept for the next try).
    Q_INVOKABLE void SaveTokenDatabase();
    bool HasUnsavedTraining() const;
    // While marks are held, an item trained gets its mark in memory only; SaveTokenDatabase
    // writes the marks held once the tables that hold their tokens are committed, all of them in
    // one store transaction. A held mark counts as the item's mark meanwhile. Holds nest (the
    // queue may run a slice while the database builder yields): marks are held until every hold
    // is released.
    void HoldMarks(bool hold) { m_markHolds += hold ? 1 : (m_markHolds > 0 ? -1 : 0); }
    qsizetype HeldMarkCount() const { return m_heldMarks.size(); }

    // --- Word-statistics score ---
    double SpamProbability(const QString& strBody, QString* strAnalysis = nullptr, bool UseHeaderCorpii = false);

    // --- Items ---
    // Train an item into the good (bad) corpora and mark it with the corpus version; the number
    // of tokens counted from its text, 0 when it was trained already or cannot be read.
    int32_t AddGoodMessage(const Outlook::ItemPtr& MSG);
    int32_t AddBadMessage(const Outlook::ItemPtr& MSG);
    // The version in the item's mark ("Good", "Bad" or "both", exact), 0 when none. Failures
    // reach the caller.
    int32_t MessageCorpusVersion(const Outlook::ItemPtr& MSG, const QString& SearchCorpus = {},
                                 QString* Corpus = nullptr);
    // The item's spam probability from its marks, its words, the header tests and its links.
    // Failures reach the caller.
    double MessageSpamProbability(const Outlook::ItemPtr& MSG, QString* strAnalysis = nullptr);

    // --- Header tests ---
    // The tests, edited in place by their window: a change counts for the next message at once.
    SpamHeaderList& SpamHeaders() { return m_spamHeaders; }
    // Rewrites table "Spam Headers" from the tests in one transaction; on failure the table keeps
    // its rows (logged). SaveTokenDatabase calls it when the tests changed since the last save.
    void SaveSpamHeaders();
    // The score of the first header test that fires: 1 for a presence or contains test (which
    // adds a line to the analysis), the header's number (with its sign) over the maximum, kept
    // within 0 to 1, for a score test; 0 when none fires.
    double MessageHeaderSpamAnalysis(const Outlook::ItemPtr& oMessage, QString* strAnalysis = nullptr);
    // How many of six header heuristics hold (0 to 6), one of them an IP blocklist look-up of the
    // first "Received" address.
    int16_t MessageHeaderSpamProbability(const Outlook::ItemPtr& MSG, QString* strAnalysis = nullptr);

    // --- Link scan ---
    // Zones of the URI blocklist (with its leading dot) and the IP blocklist, and the domain
    // suffix (leading dot) whose links are never looked up. An empty zone asks nothing; an empty
    // suffix skips nothing.
    QString UriBlocklistZone;
    QString IpBlocklistZone;
    QString SkippedLinkDomain;
    // The engine gives them the "Antispam" options (their defaults in core/modOptions.h).
    // Bounds of one message's link scan, which reads the whole body and asks each registered
    // domain once, several at a time: the look-ups that get no reply and the milliseconds spent,
    // past which the remaining hosts are not asked (a message with hosts left unasked scores at
    // least as a suspect), and the look-ups in flight at once.
    struct LinkScanLimits
    {
        int32_t maxUnanswered = 3;
        int32_t maxMilliseconds = 10000;
        int32_t maxInFlight = 16;
    };
    LinkScanLimits LinkLimits;
    // Whether the item's body links to listed domains, their share of all its links, and how many
    // hosts the budget left unasked (asked in a random order, so the body's order chooses none).
    bool MessageBodyContainsSpamLinks(const Outlook::ItemPtr& MSG, double* PercentSpamLinks = nullptr,
                                      int32_t* HostsNotAsked = nullptr);
    // The scan of a body text (the item's body read by the member above).
    bool BodyContainsSpamLinks(const QString& body, double* PercentSpamLinks = nullptr, int32_t* HostsNotAsked = nullptr);
    // Replaces the resolver of the link scan; null puts the default back (modHostLookup).
    void SetLinkResolver(Net::HostResolver resolver);
    LinkAnswerCache& LinkCache();

    // Trains an item the rules have already classified, to keep the two counts level.
    void Balance(const Outlook::ItemPtr& oMessage, bool bMessageIsGood);

    void SetLogClass(clsLogFile* LogFileClass);
    clsLogFile* LogClass() const { return m_log; }

    // The corpora, for tests and tools.
    clsCorpus& GoodCorpus() const { return *m_goodBody; }
    clsCorpus& BadCorpus() const { return *m_badBody; }
    clsCorpus& GoodHeaderCorpus() const { return *m_goodHeaders; }
    clsCorpus& BadHeaderCorpus() const { return *m_badHeaders; }

private:
    void SetDefaults();
    void LoadCorpora(const QString& dataPath);
    // A token's probability from its counts in the good and the bad corpus; -1 when it tells nothing.
    double TokenProbability(int32_t goodCount, int32_t badCount) const;
    static double MinOf(double a, double b) { return a < b ? a : b; }
    static double MaxOf(double a, double b) { return a > b ? a : b; }
    const QRegularExpression& ScoreTokenizer(const QString& pattern);

    // Reads the item's message text (body, blank, subject) and, unless null, its headers; false
    // when a read failed.
    bool GetSpamData(const Outlook::ItemPtr& item, QString& text, QString* headers);
    void SetMessageCorpus(const Outlook::ItemPtr& item, const QString& name, int32_t version);
    void WriteHeldMarks();
    int32_t AddMessage(const Outlook::ItemPtr& MSG, bool good);
    void LogMessage(const QString& source, const QString& text, int16_t level) const;
    double AtLeastSuspect(double score, int32_t hostsNotAsked, QString& analysis) const;

    void LoadSpamHeaders();
    struct LinkBudget;
    // The query names of a host: its registered domain in the zone, then for a three-label one its
    // last two labels; none for a single label or without a zone.
    QStringList LinkQueries(const QString& host) const;
    bool IsSURBLListed(const QString& host, const LinkBudget& budget);
    // The cache's answer for a query name (empty text for a failure not yet expired); nothing when
    // it must be asked.
    std::optional<QString> CachedDNS(const QString& name);
    // Asks the names the cache does not know, together, within what is left of the budget.
    void LookUpLinks(const QStringList& names, LinkBudget& budget);
    bool IsIPBlocklisted(const QString& address);

    classRulesDatabase* m_db = nullptr;
    clsLogFile* m_log = nullptr;
    std::unique_ptr<PMapiWrapper> m_mapi;
    std::unique_ptr<clsCorpus> m_goodBody;
    std::unique_ptr<clsCorpus> m_badBody;
    std::unique_ptr<clsCorpus> m_goodHeaders;
    std::unique_ptr<clsCorpus> m_badHeaders;
    int32_t m_goodCount = 0;
    int32_t m_badCount = 0;
    int32_t m_savedGoodCount = 0;
    int32_t m_savedBadCount = 0;
    struct HeldMark
    {
        Outlook::ItemPtr item;
        QString name;  // "Good" or "Bad"
        int32_t version = 0;
    };
    int m_markHolds = 0;
    QHash<QString, HeldMark> m_heldMarks;  // by mark property and EntryID
    QString m_scorePattern;
    QRegularExpression m_scoreTokenizer;
    std::unique_ptr<TokenPairIndex> m_bodyPairs;
    std::unique_ptr<TokenPairIndex> m_headerPairs;
    std::unique_ptr<TokenTally> m_scoreTally;  // of the text being scored
    bool m_useExistingSpamHeaders = false;
    bool m_spamLinksMeanDefiniteJunk = false;
    bool m_balanceMessageData = true;
    bool m_useJunkSuspectsFolder = false;
    SpamHeaderList m_spamHeaders;
    QList<SpamHeaderList::Test> m_savedSpamHeaders;  // as the table holds them
    Net::HostResolver m_linkResolver;
    std::unique_ptr<LinkAnswerCache> m_linkCache;
};
