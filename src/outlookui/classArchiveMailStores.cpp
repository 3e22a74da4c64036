// Where one item goes in an archive run and putting it there: the store file named for its date,
// that store found among the open ones or added, and the copy made, checked and the source removed.
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include "core/ErrorTrap.h"
#include "core/modGlobals.h"
#include "engine/modEngineGlobals.h"
#include "outlookui/classArchiveMail.h"
#include "platform/err/Err.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/store/Store.h"
#include "platform/win/Clock.h"
#include "rules/RuleActionRunner.h"
#include "store/clsFolderCache.h"

namespace {

// The date as the token formats it: month names of the locale, numbers with leading zeros.
QString FormatToken(const QDate& date, const QString& token)
{
    const QLocale locale;
    if (token == QLatin1String("mmmm"))
        return locale.monthName(date.month(), QLocale::LongFormat);
    if (token == QLatin1String("mmm"))
        return locale.monthName(date.month(), QLocale::ShortFormat);
    if (token == QLatin1String("mm"))
        return QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    if (token == QLatin1String("yyyy"))
        return QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    return QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'));  // yy
}

// Replaces the tokens in order; appends "-" and the first token's text when none was there.
QString ReplaceTokens(const QString& text, const QDate& date, std::initializer_list<const char*> tokens)
{
    QString result = text;
    for (const char* token : tokens)
        result.replace(QLatin1String(token), FormatToken(date, QLatin1String(token)), Qt::CaseSensitive);
    if (result == text)
        result += QLatin1Char('-') + FormatToken(date, QLatin1String(*tokens.begin()));
    return result;
}

// The date that decides whether an item is archived, by the item's kind.
QDateTime ItemDate(const Outlook::ItemPtr& item, const QString& typeName)
{
    const QString kind = typeName.toLower();
    if (kind == QLatin1String("mailitem"))
        return item->ReceivedTime();
    if (kind == QLatin1String("taskitem"))
        return item->DateCompleted();
    if (kind == QLatin1String("contactitem"))
        return Win::Now();
    return item->CreationTime();
}

// A date that was never set: missing, or the zero date of 30 December 1899 (or before).
bool Undated(const QDateTime& when)
{
    return !when.isValid() || when.date() <= QDate(1899, 12, 30);
}

// Item kinds that are mail: what an only-e-mail run archives.
bool IsMailKind(const QString& typeName)
{
    return typeName == QLatin1String("MailItem") || typeName == QLatin1String("ReportItem")
           || typeName == QLatin1String("MeetingItem") || typeName == QLatin1String("PostItem");
}

Outlook::NameSpacePtr MapiNamespace()
{
    if (!gOutlook) {
        Err::Raise(Err::ObjectVariableNotSet, QStringLiteral("No mail client"));
        return nullptr;
    }
    return gOutlook->GetNamespace(QStringLiteral("MAPI"));
}

// The first top folder, from the last back, whose EntryID is not among those known before.
Outlook::MAPIFolderPtr NewTopFolder(const Outlook::FoldersPtr& tops, const QSet<QString>& before)
{
    Outlook::MAPIFolderPtr folder = tops->GetLast();
    for (int32_t steps = tops->Count() - 1; folder && before.contains(folder->EntryID()); --steps)
        folder = steps > 0 ? tops->GetPrevious() : nullptr;
    return folder && !before.contains(folder->EntryID()) ? folder : nullptr;
}

}  // namespace

QString classArchiveMail::FileNameProblem(const QString& name)
{
    if (name.contains(u'/') || name.contains(u'\\'))
        return QStringLiteral("Enter a file name only, without a folder: the file is made in the archive path.");
    QString base = name.trimmed();
    if (base.right(4).compare(QLatin1String(".pst"), Qt::CaseInsensitive) == 0)
        base.chop(4);
    if (base.isEmpty())
        return QStringLiteral("Enter a name for the archive file.");
    if (base == QLatin1String(".") || base == QLatin1String(".."))
        return QStringLiteral("\".\" and \"..\" are not file names.");
    return {};
}

QString classArchiveMail::ArchiveFilename(const QDateTime& itemDate)
{
    Err::Attempt guard;
    QString name = m_fileName;
    if (name.right(4).compare(QLatin1String(".pst"), Qt::CaseInsensitive) == 0)
        name.chop(4);
    const QDate date = itemDate.date();
    if (m_byMonth)
        name = ReplaceTokens(name, date, {"mmmm", "mmm", "mm"});
    if (m_byYear)
        name = ReplaceTokens(name, date, {"yyyy", "yy"});
    name += QStringLiteral(".pst");
    LogPendingError(QStringLiteral("ArchiveFilename"));
    return name;
}

Outlook::MAPIFolderPtr classArchiveMail::OpenArchiveStore(const QString& path, const QString& displayName)
{
    const Outlook::NameSpacePtr ns = MapiNamespace();
    const Outlook::FoldersPtr tops = ns ? ns->Folders() : nullptr;
    if (!tops)
        return nullptr;
    {
        Err::Attempt lookUp;  // not open yet: added below
        if (Outlook::MAPIFolderPtr open = tops->Item(displayName))
            return open;
    }
    QSet<QString> before;
    for (int32_t i = 1; i <= tops->Count(); ++i)
        if (Outlook::MAPIFolderPtr top = tops->Item(i))
            before.insert(top->EntryID());

    Err::Record failure;
    {
        Err::Attempt add;
        ns->AddStore(path, displayName);
        failure = add.Take();
    }
    if (failure.number != 0) {
        Err::Raise(failure);  // the file could not be opened or made: no store is touched
        return nullptr;
    }
    if (Outlook::MAPIFolderPtr added = NewTopFolder(tops, before)) {
        if (added->Name() != displayName) {
            // Shown under its new name once the client opens it again.
            added->SetName(displayName);
            ns->RemoveStore(added);
            ns->AddStore(path);
            added = NewTopFolder(tops, before);
        }
        return added;
    }
    // The file was open already under another name: used as it is, renamed by nobody.
    const QString wanted = QFileInfo(path).absoluteFilePath();
    const Outlook::StoresPtr stores = ns->Stores();
    for (int32_t i = 1; stores && i <= stores->Count(); ++i) {
        const Outlook::StorePtr store = stores->Item(i);
        if (store && QFileInfo(store->FilePath()).absoluteFilePath() == wanted)
            return store->GetRootFolder();
    }
    Err::Raise(Outlook::Error::ObjectNotFound, QStringLiteral("The archive file %1 could not be opened").arg(path));
    return nullptr;
}

void classArchiveMail::ArchiveItem(const Outlook::ItemPtr& item)
{
    Err::Attempt guard;
    const QString typeName = item->TypeName();
    LogLine(QStringLiteral("Archiving item: ") + typeName, 4);
    if (m_onlyEmail && !IsMailKind(typeName))
        return;
    const QDateTime date = ItemDate(item, typeName);
    if (Undated(date)) {
        // Templates, drafts and open tasks have no date to archive by: they stay, which is no
        // failure of the run.
        guard.Take();
        NoteLeft(item, QStringLiteral("it has no date to archive by"), false);
        return;
    }
    if (!(date < m_before))
        return;
    const QString fileName = ArchiveFilename(date);
    if (fileName.isEmpty()) {
        LogLine(QStringLiteral("ArchiveItem failed to get date for ") + typeName, 4);
        return;
    }
    const Outlook::MAPIFolderPtr store =
        OpenArchiveStore(QDir(m_targetPath).filePath(fileName), fileName.left(fileName.size() - 4));

    // The item's folder below its own store, placed below the archive store's top folder.
    const Outlook::MAPIFolderPtr parent = item->Parent();
    Outlook::MAPIFolderPtr target;
    if (store && parent) {
        const QString below = parent->FolderPath().mid(2);
        const qsizetype cut = below.indexOf(u'\\');
        if (cut < 0) {
            target = store;  // the item lies in its store's top folder
        } else if (clsFolderCache* folders = EngineFolderCache()) {
            target = folders->CreateMappedFolder(QStringLiteral("\\\\") + store->Name() + below.mid(cut),
                                                 parent->DefaultItemType());
        }
        if (!target && !guard.Failed())
            Err::Raise(Outlook::Error::ObjectNotFound, QStringLiteral("The archive folder could not be made"));
    }
    if (target && parent && target->IsSameAs(parent))
        return;  // already in its archive

    // The item is moved in one step of the store, which finishes at the next start a move that a
    // killed client cut short. A copy an earlier run left in the archive (one made before the
    // source was removed) is checked and kept, and the source removed, rather than copied twice.
    if (!guard.Failed() && target) {
        Outlook::ItemPtr copy = RuleActionRunner::FindCopy(item->EntryID(), target);
        const QString name = ItemName(item);
        const auto move = [&] {
            if (item->Move(target) && m_held)
                m_heldMoves.emplace_back(item, name);
        };
        if (!copy) {
            move();
        } else {
            PMapiWrapper helper;
            helper.Initialize();
            const Outlook::NameSpacePtr ns = MapiNamespace();
            const Outlook::ItemPtr readBack = ns ? ns->GetItemFromID(copy->EntryID(), target->StoreID()) : nullptr;
            const bool matches = readBack && readBack->Parent() && readBack->Parent()->IsSameAs(target)
                                 && readBack->Subject() == item->Subject() && readBack->Size() == item->Size()
                                 && readBack->Attachments()->Count() == item->Attachments()->Count();
            if (matches) {
                LogLine(QStringLiteral("ArchiveItem: the archive holds the item already: ") + item->Subject(), 4);
                helper.DeleteMAPIMessage(item, parent);
            } else {
                {
                    Err::Attempt drop;  // an earlier copy that does not match the item is made afresh
                    helper.DeleteMAPIMessage(copy, target);
                }
                if (!guard.Failed())
                    move();
            }
            helper.Uninitialize();
        }
    }
    if (guard.Failed()) {
        const Err::Record failure = guard.Current();
        LogPendingError(QStringLiteral("ArchiveItem"));
        NoteLeft(item, failure.description);
    }
}

void classArchiveMail::HoldSliceWrites()
{
    Err::Attempt hold;  // without a client each move is written alone
    m_held = MapiNamespace();
    if (m_held)
        m_held->HoldWrites();
    m_heldMoves.clear();
}

void classArchiveMail::WriteSliceHeld()
{
    if (!m_held)
        return;
    Err::Attempt write;
    if (!m_held->WriteHeld()) {
        // An item whose move was not written is where it was again, and readable there.
        const QString why = write.Take().description;
        for (const auto& [item, name] : m_heldMoves) {
            Err::Attempt back;
            item->Parent();
            if (back.Succeeded())
                NoteLeft(name, why);
        }
    }
    write.Take();
    m_held.reset();
    m_heldMoves.clear();
}
