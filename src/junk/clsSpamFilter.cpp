#include "junk/clsSpamFilter.h"

#include <QString>

#include "core/clsLogFile.h"
#include "core/modWindowHelpers.h"
#include "platform/err/Err.h"
#include "platform/mapi/PMapiWrapper.h"

clsSpamFilter::clsSpamFilter()
{
    ShowSplashStatus(QStringLiteral("Initialising spam engine..."));
    m_mapi = std::make_unique<PMapiWrapper>();
    m_mapi->Initialize();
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

void clsSpamFilter::SaveTokenDatabase()
{
    // Nothing is trained in memory yet, so there is nothing to write.
    Err::Clear();
}

void clsSpamFilter::Balance(const Outlook::ItemPtr& /*oMessage*/, bool /*bMessageIsGood*/)
{
    // Without corpora there is nothing to balance.
}

void clsSpamFilter::SetLogClass(clsLogFile* LogFileClass)
{
    if (LogFileClass)
        m_log = LogFileClass;
}

void clsSpamFilter::LogMessage(const QString& source, const QString& text, int16_t level) const
{
    if (m_log)
        m_log->AddLog(QStringLiteral("SpamFilter->") + source + QStringLiteral(": ") + text, level);
}
