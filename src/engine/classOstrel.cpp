// The engine object's life: creation, the log and shut-down (its start is in classOstrelStart.cpp).
#include "engine/DirectPath.h"
#include "engine/classOstrel.h"

#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "junk/clsSpamFilter.h"
#include "platform/err/Err.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/NameSpace.h"
#include "store/clsFolderCache.h"
#include "store/modStoreGlobals.h"
#include "store/classRulesDatabase.h"

// Creates the engine's parts, passes message work on to DirectPath and shuts everything down in a
// fixed order. The constructor borrows the global log and makes the rules database object and
// DirectPath, which gets a reference back to the engine. Quit closes the parts but keeps the
// pipeline's objects, which the destructor releases after it.
classOstrel::classOstrel()
{
    Err::Attempt guard;
    if (gOutlook) {
        const QString version = gOutlook->Version();
        const int dot = version.indexOf(QLatin1Char('.'));
        // Takes the number before the first dot, so "16.0.1" gives 16. Without a dot, or with text
        // that is no 16-bit number, m_outlookVersion keeps its value.
        if (dot >= 0) {
            bool ok = false;
            const int16_t major = version.left(dot).toShort(&ok);
            if (ok)
                m_outlookVersion = major;
        }
    }
    m_log = gLog;
    m_rulesDatabase = std::make_unique<classRulesDatabase>();
    m_ruleManagerOpen = false;
    m_direct = std::make_unique<DirectPath>(*this);
}

// Calling Quit here is harmless after the host has done so, since m_quitDone turns the second call
// into a no-op.
classOstrel::~classOstrel()
{
    Err::Attempt guard;
    Quit();
    // The pipeline's objects outlive Quit (the mail timer may still hold them until the host
    // releases the engine); they go with the engine.
    ReleasePipeline();
}

void classOstrel::logLine(const QString& text, int16_t level) const
{
    if (m_log)
        m_log->AddLog(text, level);
}

// Clears the pending error even when there is no log, so after Quit it is dropped unrecorded. The
// log entry must come before the clearing.
void classOstrel::logError(const QString& source) const
{
    if (!Err::Failed())
        return;
    if (m_log)
        m_log->AddErrorLog(source, true);
    Err::Clear();
}

// The pointer is only borrowed: the log must outlive its use here, which ends when Quit sets it to
// null.
void classOstrel::SetLogFile(clsLogFile* theLogFile)
{
    m_log = theLogFile;
}

Outlook::NameSpacePtr classOstrel::mapiNamespace() const
{
    return gOutlook ? gOutlook->GetNamespace(QStringLiteral("MAPI")) : Outlook::NameSpacePtr();
}

PMapiWrapper& classOstrel::mapi()
{
    return m_direct->mapi();
}

// --- The direct path, carried out by DirectPath ---

bool classOstrel::ProcessIncomingItem(const Outlook::ItemPtr& Item, bool bProcessJunk, bool ForceProcess,
                                      bool ProcessDisabledRules)
{
    return m_direct->ProcessIncomingItem(Item, bProcessJunk, ForceProcess, ProcessDisabledRules);
}

bool classOstrel::ProcessSentItem(const Outlook::ItemPtr& Item, bool ForceProcess, bool ProcessDisabledRules)
{
    return m_direct->ProcessSentItem(Item, ForceProcess, ProcessDisabledRules);
}

bool classOstrel::AlreadyProcessed(const Outlook::ItemPtr& theItem)
{
    return m_direct->AlreadyProcessed(theItem);
}

QString classOstrel::FindSender(const Outlook::ItemPtr& theItem)
{
    return m_direct->FindSender(theItem);
}

bool classOstrel::ProcessJunk(const Outlook::ItemPtr& theItem, bool bForce)
{
    return m_direct->ProcessJunk(theItem, bForce);
}

// The second argument is ignored, so both values delete in the same way.
bool classOstrel::CDODelete(const Outlook::ItemPtr& MSG, bool /*CDOAlternative*/)
{
    return m_direct->CDODelete(MSG);
}

bool classOstrel::IsRuleFailedNotice(const Outlook::ItemPtr& item)
{
    return DirectPath::IsRuleFailedNotice(item);
}

bool classOstrel::RuleTextMatches(const QString& contains, const std::optional<QString>& text)
{
    return DirectPath::RuleTextMatches(contains, text);
}

int32_t classOstrel::EmailsProcessed() const
{
    return m_direct->EmailsProcessed();
}

void classOstrel::Quit()
{
    Err::Attempt guard;
    if (m_quitDone)
        return;

    m_direct->CloseMapi();

    StopPipeline();

    if (m_spamFilter) {
        // Saved before the reset, which destroys the filter along with any tokens held only in
        // memory.
        m_spamFilter->SaveTokenDatabase();
        m_spamFilter.reset();
    }

    // The folder cache's connection goes first, so that closing the rules database can compact.
    if (gFolderCache)
        gFolderCache->CloseDatabase();
    m_rulesDatabase->CloseDatabase();

    // Must come before m_log is set to null, as logLine silently does nothing without a log.
    logLine(QStringLiteral("Ostrel->Quit: Ostrel engine stopped."), 0);
    m_log = nullptr;
    gFolderCache.reset();
    // Set last, so a Quit that was left early by an exception runs again in full on the next call.
    m_quitDone = true;
}

// The global keeps ownership; the result is null when there is no cache, as after Quit, so callers
// must check it.
clsFolderCache* classOstrel::ostFolderCache() const
{
    return gFolderCache.get();
}

QString classOstrel::databaseFile() const
{
    return databaseFile(m_rulesLocation);
}

QString classOstrel::databaseFile(const QString& location) const
{
    return location + QStringLiteral("/Rules.mdb");
}
