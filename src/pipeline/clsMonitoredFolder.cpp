#include "pipeline/clsMonitoredFolder.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "core/ErrorTrap.h"
#include "core/Hooks.h"
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "core/modOptions.h"
#include "junk/IRulesEngine.h"
#include "pipeline/PipelineHooks.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsQueue.h"
#include "pipeline/clsStatistics.h"
#include "platform/err/Err.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/win/Clock.h"
#include "platform/win/TickCount.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"

namespace {

const QString kMailItem = QStringLiteral("MailItem");
const QString kCancelled = QStringLiteral("Cancelled");

// A state field as a number; 0 when it is missing or no number of that size.
int32_t numberField(const QStringList& fields, int index, bool sixteenBits = false)
{
    if (index >= fields.size())
        return 0;
    bool ok = false;
    const int32_t value = fields.at(index).toInt(&ok);
    if (!ok)
        return 0;
    if (sixteenBits && (value < INT16_MIN || value > INT16_MAX))
        return 0;
    return value;
}

void setControlProperty(QObject* control, const char* name, const QVariant& value)
{
    if (control)
        control->setProperty(name, value);
}

void refreshControl(QObject* control)
{
    if (auto* widget = qobject_cast<QWidget*>(control))
        widget->repaint();
}

}  // namespace

clsMonitoredFolder::clsMonitoredFolder()
    : m_ownQueue(std::make_unique<clsQueue>()), m_ownStatistics(std::make_unique<clsStatistics>())
{
    m_queue = m_ownQueue.get();
    m_statistics = m_ownStatistics.get();
    m_mapi.Initialize();
}

clsMonitoredFolder::~clsMonitoredFolder()
{
    Err::Attempt guard;
    QObject::disconnect(m_removeConnection);
    m_mapi.Uninitialize();
}

void clsMonitoredFolder::setFolder(const Outlook::MAPIFolderPtr& folder)
{
    m_folder = folder;
    m_folderEntryID = folder ? folder->EntryID() : QString();
    m_folderPath = folder ? folder->FolderPath() : QString();
    m_goneReported = false;
    WatchItems();
    ResetState();
}

void clsMonitoredFolder::ResetState()
{
    m_lastItemCount = 0;
    m_currentIndex = 0;
    m_checkInterval = 15;
}

void clsMonitoredFolder::WatchItems()
{
    QObject::disconnect(m_removeConnection);
    m_removedSinceScan = 0;
    m_items = m_folder ? m_folder->Items() : Outlook::ItemsPtr();
    if (m_items)
        m_removeConnection =
            QObject::connect(m_items.get(), &Outlook::Items::ItemRemove, m_items.get(), [this] { ++m_removedSinceScan; });
}

void clsMonitoredFolder::setStatistics(clsStatistics* statistics)
{
    if (statistics)
        m_statistics = statistics;
}

void clsMonitoredFolder::setQueue(clsQueue* queue) { m_queue = queue; }

void clsMonitoredFolder::setMessageAnalyser(clsMessageAnalyser* analyser)
{
    if (!analyser)
        LogLine(QStringLiteral("MonitoredFolder->MessageAnalyser: null database passed"), 4);
    m_analyser = analyser;
    LogPendingError(QStringLiteral("MonitoredFolder->MessageAnalyser"));
}

bool clsMonitoredFolder::IsDue() const
{
    // Judged on the difference, so that the wrap of the 32-bit counter does not matter.
    return m_dueAtOnce || static_cast<int32_t>(Win::GetTickCount() - m_nextCheckTicks) >= 0;
}

bool clsMonitoredFolder::SliceEnded(uint32_t sliceEnd) const
{
    return static_cast<int32_t>(Win::GetTickCount() - sliceEnd) > 0;
}

QString clsMonitoredFolder::FolderName() const
{
    if (!m_folder) {
        Err::Raise(Err::ObjectVariableNotSet);
        return {};
    }
    return m_folder->Name();
}

void clsMonitoredFolder::Suspend()
{
    if (m_queue)
        m_queue->Suspend(m_folderEntryID);
}

void clsMonitoredFolder::Unsuspend()
{
    if (m_queue)
        m_queue->Unsuspend(m_folderEntryID);
}

void clsMonitoredFolder::TimeStep(const QString& label, bool reset)
{
    // The timings only make the level-4 lines of a scan: below that level nobody reads them, and
    // a slice of mail would grow them by two steps a message.
    if (!gLog || !gLog->Writes(4)) {
        m_timingText.clear();
        return;
    }
    const uint32_t now = Win::GetTickCount();
    if (reset) {
        m_timingStart = now;
        m_timingText = label + QStringLiteral("=0");
    } else {
        m_timingText += QStringLiteral("; ") + label + QLatin1Char('=') + QString::number(now - m_timingStart);
    }
}

int32_t clsMonitoredFolder::ItemCount(const QString& source)
{
    if (!m_folder) {
        Err::Raise(Err::ObjectVariableNotSet);
        LogPendingError(source);
        return 0;
    }
    const QVariant count = m_mapi.GetOneProp(m_folder, MapiTag::PR_CONTENT_COUNT);
    if (!Err::Failed())
        return count.toInt();
    LogPendingError(source);
    int32_t fallback = 0;
    if (Outlook::ItemsPtr items = m_items ? m_items : m_folder->Items())
        fallback = items->Count();
    if (LogPendingError(source))
        return 0;
    return fallback;
}

Outlook::ItemPtr clsMonitoredFolder::FetchItem(int32_t index)
{
    if (!m_items) {
        Err::Raise(Err::ObjectVariableNotSet);
        return nullptr;
    }
    return m_items->Item(index);
}

void clsMonitoredFolder::FollowRemovals()
{
    // Every item that left the folder since the last scan is taken to have been one already looked
    // at: the queue only ever moves mail this folder has scanned, and the user mostly removes mail
    // seen before. Taking one too many only makes the scan look at a seen item again; taking too
    // few would pass over new mail.
    if (m_removedSinceScan > 0 && m_newItemIndex >= 1) {
        const int32_t seen = m_newItemUnseen ? m_newItemIndex - 1 : m_newItemIndex;
        m_newItemIndex = qMax(0, seen - m_removedSinceScan) + 1;
        m_newItemUnseen = true;
    }
    m_removedSinceScan = 0;
}

bool clsMonitoredFolder::RulesMissing()
{
    const IRulesEngine* engine = hooks<PipelineHooks>().Engine();
    return engine && engine->RulesMissing();
}

void clsMonitoredFolder::TimerPulse()
{
    if (!IsDue())
        return;

    Err::Attempt guard;  // the pulse's own failures make the folder due at once
    const QString name = FolderName();
    if (guard.Current().number == Outlook::Error::ObjectNotFound) {
        // The folder was deleted in the mail client: say so once, release it in the queue, and
        // look again only at the check interval.
        if (!m_goneReported) {
            LogLine(QStringLiteral("MonitoredFolder->TimerPulse: watched folder no longer exists: ") + m_folderPath, 0);
            m_goneReported = true;
        }
        Unsuspend();
        m_nextCheckTicks = Win::GetTickCount() + uint32_t(qMax<int16_t>(m_checkInterval, 0)) * 1000u;
        m_dueAtOnce = false;
        return;
    }
    LogLine(QStringLiteral("MonitoredFolder->TimerPulse: ") + name, 5);
    if (!CheckNew() && !RulesMissing())
        CheckFolder(true);
    LogLine(QStringLiteral("MonitoredFolder->TimerPulse: reset interval ") + FolderName(), 5);

    m_nextCheckTicks = Win::GetTickCount() + uint32_t(qMax<int16_t>(m_checkInterval, 0)) * 1000u;
    m_dueAtOnce = false;
    if (guard.Failed())
        m_dueAtOnce = true;
    LogLine(QStringLiteral("MonitoredFolder->TimerPulse: quit ") + FolderName(), 5);
}

bool clsMonitoredFolder::CheckNew()
{
    Err::Attempt guard;
    if (!m_folder) {
        LogLine(QStringLiteral("MonitoredFolder->CheckNew: folder reference invalid"), 4);
        return false;
    }
    const QString name = FolderName();
    LogLine(QStringLiteral("MonitoredFolder->CheckNew: scanning ") + name, 4);
    TimeStep(QStringLiteral("Get item count"), true);

    const int32_t count = ItemCount(QStringLiteral("MonitoredFolder->CheckNew"));
    FollowRemovals();
    if (!HasNewItems(count, name))
        return false;
    ScanNewItems(count);
    LogLine(QStringLiteral("MonitoredFolder->CheckNew: Exit loop 2"), 5);
    LogLine(QStringLiteral("MonitoredFolder->CheckNew: ") + m_timingText, 4);
    return true;
}

bool clsMonitoredFolder::HasNewItems(int32_t count, const QString& name)
{
    if (count < 1) {
        LogLine(QStringLiteral("MonitoredFolder->CheckNew: no items found"), 4);
        // Nothing in the folder has been seen: the first item to arrive is new mail.
        m_newItemIndex = 1;
        m_newItemUnseen = true;
        Unsuspend();
        return false;
    }
    // The first pulse of a newly watched folder only records the count: mail already there is not
    // new.
    if (m_newItemIndex < 1) {
        m_newItemIndex = count;
        m_newItemUnseen = false;
    }
    if (RulesMissing()) {
        // Looked at without the rules, mail would count as seen and never be filed: it waits,
        // from the position kept, for a start that has them.
        Unsuspend();
        LogLine(QStringLiteral("MonitoredFolder->CheckNew: no rules; new mail in ") + name
                    + QStringLiteral(" is left for a start that has them"),
                5);
        return false;
    }
    const bool newItems = m_newItemUnseen ? count >= m_newItemIndex : count > m_newItemIndex;
    if (!newItems) {
        m_newItemIndex = count;
        m_newItemUnseen = false;
        Unsuspend();
        LogLine(QStringLiteral("MonitoredFolder->CheckNew: no new items found in ") + name, 5);
        return false;
    }
    return true;
}

void clsMonitoredFolder::ScanNewItems(int32_t count)
{
    const uint32_t sliceEnd = Win::GetTickCount() + kSliceMilliseconds;
    if (m_analyser)
        m_analyser->BeginSlice();
    Suspend();
    Outlook::ItemPtr item;
    {
        Err::Attempt fetch;
        item = FetchItem(m_newItemIndex);
        if (!item)
            LogPendingError(QStringLiteral("MonitoredFolder->CheckNew"));
    }
    if (!item) {
        ++m_newItemIndex;
        item = FetchFirstFromNewItemIndex(count);
    }
    LogLine(QStringLiteral("MonitoredFolder->CheckNew: Exit loop 1"), 5);

    const bool waiting = ProcessNewItems(std::move(item), count, sliceEnd);

    // From here NewItemIndex names the next item not yet looked at (one past the count when the
    // scan is complete).
    m_newItemUnseen = true;
    // The suspension holds the queue back only while the scan still walks its backlog: once it
    // has reached the count, or stopped for mail that waits, the queue may act on what was found,
    // even if more mail comes before the next pulse.
    if (waiting || m_newItemIndex > count)
        Unsuspend();
}

bool clsMonitoredFolder::ProcessNewItems(Outlook::ItemPtr item, int32_t count, uint32_t sliceEnd)
{
    // Mail younger than the engine's process delay waits, with the mail after it (which arrived
    // later still), for a later pulse.
    const IRulesEngine* engine = hooks<PipelineHooks>().Engine();
    const int16_t delayMinutes = engine ? engine->ProcessDelay() : 0;
    while (item && m_newItemIndex <= count) {
        if (delayMinutes > 0 && item->TypeName() == kMailItem && TooYoung(item, delayMinutes)) {
            LogLine(QStringLiteral("MonitoredFolder->CheckNew: item ") + QString::number(m_newItemIndex)
                        + QStringLiteral(" waits for the process delay"),
                    4);
            return true;
        }
        LogLine(QStringLiteral("MonitoredFolder->CheckNew: scanning item ") + QString::number(m_newItemIndex), 4);
        if (item->TypeName() == kMailItem)
            ProcessItem(item);
        // A failure with one item (gone meanwhile, unreadable) only skips it.

        item.reset();
        ++m_newItemIndex;
        item = FetchFirstFromNewItemIndex(count);
        // Out of time: the next pulse goes on from here. The last item of the folder is still
        // taken, so a finished scan ends one past the count.
        if (item && SliceEnded(sliceEnd) && m_newItemIndex != count)
            item.reset();
    }
    return false;
}

Outlook::ItemPtr clsMonitoredFolder::FetchFirstFromNewItemIndex(int32_t count)
{
    for (; m_newItemIndex <= count; ++m_newItemIndex)
        if (Outlook::ItemPtr item = FetchItem(m_newItemIndex))
            return item;
    return {};
}

bool clsMonitoredFolder::TooYoung(const Outlook::ItemPtr& item, int16_t delayMinutes)
{
    Err::Attempt read;  // mail whose time cannot be read is not held back
    const QDateTime received = item->ReceivedTime();
    if (read.Failed() || !received.isValid())
        return false;
    return Win::Now() < received.addSecs(qint64(delayMinutes) * 60);
}

void clsMonitoredFolder::CheckFolder(bool bIsBackground)
{
    Err::Attempt guard;
    const QString source = QStringLiteral("MonitoredFolder->CheckFolder");
    if (bIsBackground) {
        bool enabled = false;
        const IRulesEngine* engine = hooks<PipelineHooks>().Engine();
        if (engine && engine->RulesDatabase())
            enabled = ReadOption(*engine->RulesDatabase(), kOptionEngineBackgroundCheck);
        if (!enabled)
            return;
    }
    if (!m_folder) {
        LogLine(QStringLiteral("MonitoredFolder->CheckFolder: folder reference invalid"), 4);
        return;
    }
    LogLine(QStringLiteral("MonitoredFolder->CheckFolder: scanning ") + FolderName(), 4);
    TimeStep(QStringLiteral("Get item count"), true);

    const int32_t count = ItemCount(source);
    if (count < 1) {
        LogLine(QStringLiteral("MonitoredFolder->CheckFolder: no items found"), 4);
        return;
    }
    // A new walk starts at the last item; so does one whose position lies past the end of a folder
    // that shrank meanwhile.
    if (m_currentIndex < 1 || m_currentIndex > count)
        m_currentIndex = count;

    const uint32_t sliceEnd = Win::GetTickCount() + kSliceMilliseconds;
    TimeStep(QStringLiteral("Get next item"), false);
    Outlook::ItemPtr item;
    {
        Err::Attempt fetch;
        item = FetchItem(m_currentIndex);
        if (!item)
            LogPendingError(source);
    }
    while (!item && m_currentIndex >= 1 && !SliceEnded(sliceEnd)) {
        --m_currentIndex;
        if (m_currentIndex >= 1)
            item = FetchItem(m_currentIndex);
    }
    if (!item)
        LogLine(QStringLiteral("MonitoredFolder->CheckFolder: failed to get item"), 5);

    while (item && m_currentIndex >= 1) {
        LogLine(QStringLiteral("MonitoredFolder->CheckFolder: scanning item ") + QString::number(m_currentIndex), 4);
        if (item->TypeName() == kMailItem)
            ProcessItem(item);

        item.reset();
        --m_currentIndex;
        while (!item && m_currentIndex >= 1) {
            item = FetchItem(m_currentIndex);
            if (item)
                break;
            --m_currentIndex;
        }
        if (item && SliceEnded(sliceEnd))
            item.reset();
    }

    if (m_newItemUnseen ? count < m_newItemIndex : count <= m_newItemIndex) {
        m_newItemIndex = count;
        m_newItemUnseen = false;
    }
    TimeStep(QStringLiteral("Finish"), false);
    LogLine(QStringLiteral("MonitoredFolder->CheckFolder: ") + m_timingText, 4);
}

void clsMonitoredFolder::ProcessItem(const Outlook::ItemPtr& item)
{
    m_statistics->IncrementEmailsAnalysed(1);
    TimeStep(QStringLiteral("Analyse item"), false);
    if (m_analyser)
        m_analyser->AnalyseMessage(item, m_queue, false);
    else
        Err::Raise(Err::ObjectVariableNotSet, QString(), QStringLiteral("MonitoredFolder->ProcessItem"));
    LogPendingError(QStringLiteral("MonitoredFolder->ProcessItem"));
    TimeStep(QStringLiteral("Item analysed"), false);
}

void clsMonitoredFolder::ProcessAllMessages(QObject* oStatusProgressbar, QObject* oStatusTextbox,
                                            QObject* oMatchedTextbox, QObject* CancelButton)
{
    Err::Attempt guard;
    const QString source = QStringLiteral("MonitoredFolder->ProcessAllMessages");
    const int32_t total = ItemCount(source);
    if (oStatusProgressbar) {
        setControlProperty(oStatusProgressbar, "maximum", total);
        setControlProperty(oStatusProgressbar, "minimum", 0);
        setControlProperty(oStatusProgressbar, "value", 0);
        refreshControl(oStatusProgressbar);
    }
    const QString totalText = QString::number(total);
    setControlProperty(oStatusTextbox, "text", QStringLiteral("0/") + totalText);
    auto showMatched = [&] {
        if (oMatchedTextbox)
            setControlProperty(oMatchedTextbox, "text", QString::number(m_queue ? m_queue->ItemCount() : 0));
    };
    showMatched();
    QCoreApplication::processEvents();

    m_currentIndex = 0;
    bool cancelled = false;
    do {
        CheckFolder(false);
        const int32_t done = qMax(0, total - m_currentIndex);
        if (oStatusProgressbar) {
            setControlProperty(oStatusProgressbar, "value", qMin(done, total));
            refreshControl(oStatusProgressbar);
        }
        setControlProperty(oStatusTextbox, "text", QString::number(done) + QLatin1Char('/') + totalText);
        showMatched();
        if (CancelButton && CancelButton->property("Tag").toString() == kCancelled)
            cancelled = true;
        QCoreApplication::processEvents();
    } while (m_currentIndex >= 1 && !cancelled);
}

QString clsMonitoredFolder::Serialize()
{
    Err::Attempt guard;
    const QString tab = QStringLiteral("\t");
    QString entryID;
    QString path;
    // Items that left the folder since the last scan move the saved position back, as the next
    // pulse would; otherwise mail arriving before the quit would lie below it.
    FollowRemovals();
    int32_t newItemIndex = m_newItemIndex;
    if (m_folder) {
        entryID = m_folder->EntryID();
        path = m_folder->FolderPath();
        // Mail of this folder still waiting in the queue is looked at again after the next start.
        if (m_queue && newItemIndex >= 1) {
            const int32_t pending = m_queue->LowestPendingPosition(m_folder, newItemIndex);
            if (pending >= 1 && pending < newItemIndex)
                newItemIndex = pending;
        }
    }
    return entryID + tab + path + tab + QString::number(m_lastItemCount) + tab + QString::number(m_currentIndex) + tab
           + QString::number(m_checkInterval) + tab + QString::number(newItemIndex) + tab;
}

bool clsMonitoredFolder::Unserialize(const QString& serialized)
{
    const QStringList fields = serialized.split(QLatin1Char('\t'));
    if (fields.size() < 2 || fields.at(1).isEmpty())
        return false;

    Err::Attempt guard;
    Outlook::MAPIFolderPtr folder;
    if (clsFolderCache* folders = hooks<PipelineHooks>().FolderCache())
        folder = folders->OpenMappedFolder(fields.at(1));
    if (!folder)
        return false;
    const QString entryID = folder->EntryID();
    if (guard.Failed() || entryID != fields.at(0))
        return false;

    m_folder = folder;
    m_folderEntryID = entryID;
    m_folderPath = folder->FolderPath();
    m_goneReported = false;
    WatchItems();
    m_lastItemCount = numberField(fields, 2);
    m_newItemIndex = numberField(fields, 5);
    m_currentIndex = numberField(fields, 3);
    m_checkInterval = static_cast<int16_t>(numberField(fields, 4, true));
    // The saved position may be mail whose actions did not run before the end: it is looked at.
    m_newItemUnseen = m_newItemIndex >= 1;
    m_dueAtOnce = true;
    return true;
}
