#pragma once
#include <cstdint>
#include <memory>

#include "platform/outlook/OutlookTypes.h"

class clsLogFile;
class PMapiWrapper;

// The spam engine: its tuning values, thresholds and switches. The engine makes the one instance
// at start-up, once its rules database is open, gives it the log, pushes the "Antispam" options
// into it and saves it when it stops.
class clsSpamFilter
{
public:
    // Sets the defaults and opens its own MAPI helper, showing its progress on the splash window.
    clsSpamFilter();
    ~clsSpamFilter();
    clsSpamFilter(const clsSpamFilter&) = delete;
    clsSpamFilter& operator=(const clsSpamFilter&) = delete;

    // Tuning of the word-statistics score.
    int16_t GoodTokenWeight = 2;
    int16_t MinTokenCount = 0;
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

    int32_t GoodCount() const { return m_goodCount; }
    int32_t BadCount() const { return m_badCount; }

    // Writes the trained data to the rules database; failures are logged here.
    void SaveTokenDatabase();
    // Trains an item the rules have already classified, to keep the two counts level.
    void Balance(const Outlook::ItemPtr& oMessage, bool bMessageIsGood);

    void SetLogClass(clsLogFile* LogFileClass);
    clsLogFile* LogClass() const { return m_log; }

private:
    void SetDefaults();
    void LogMessage(const QString& source, const QString& text, int16_t level) const;

    clsLogFile* m_log = nullptr;
    std::unique_ptr<PMapiWrapper> m_mapi;
    int32_t m_goodCount = 0;
    int32_t m_badCount = 0;
    bool m_useExistingSpamHeaders = false;
    bool m_spamLinksMeanDefiniteJunk = false;
    bool m_balanceMessageData = true;
    bool m_useJunkSuspectsFolder = false;
};
