/*
 * Answers MAPI-style property reads and a few mail helper calls from the Outlook object model.
 * Initialize has to be called first; a call then passes readyFor, which checks the helper and the
 * argument and clears the old error, reads the model, and asks Err::Failed whether the reads
 * worked. Failures are left in Err and the call returns an empty value or zero, except that
 * deleting a message returns the error's description. Lists and tables passed by reference are
 * assigned only at the end, so a failed call leaves them as they were.
 */
#include "platform/mapi/PMapiWrapper.h"

#include <QDateTime>
#include <QStringDecoder>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/err/Err.h"
#include "platform/mail/MailImport.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"

using namespace Outlook;

namespace {

constexpr int32_t kTypeString8 = 0x001E;
constexpr int32_t kTypeUnicode = 0x001F;

// The low 16 bits of a tag are its type and the high 16 its identifier: 0x0037001F has type
// 0x001F.
int32_t propType(int32_t tag) { return tag & 0xFFFF; }
bool isTextType(int32_t type) { return type == kTypeString8 || type == kTypeUnicode; }

// The tag's identifier with its type folded so that both text types compare equal.
int32_t canonical(int32_t tag)
{
    // 0x0037001F becomes 0x0037001E, while a tag of another type is returned as it is. The
    // switches compare against the folded tag, so a text label matches only in its 0x001E form.
    return isTextType(propType(tag)) ? (tag & static_cast<int32_t>(0xFFFF0000)) | kTypeString8 : tag;
}

void raiseNotFound(int32_t tag)
{
    Err::Raise(MapiErr::NotFound,
               QStringLiteral("The property 0x%1 is not available.")
                   .arg(static_cast<uint32_t>(tag), 8, 16, QLatin1Char('0'))
                   .toUpper()
                   .replace(QLatin1String("0X"), QLatin1String("0x")));
}

void raiseNoObject(const char* what)
{
    Err::Raise(MapiErr::InvalidParameter, QStringLiteral("No %1 was given.").arg(QLatin1String(what)));
}

// A property read succeeded unless the model raised on the way; on failure the value is dropped.
QVariant checked(const QVariant& value)
{
    // The read ran when the argument was evaluated, so the error state already tells how it went.
    return Err::Failed() ? QVariant() : value;
}

// A value the item may lack (no time set, no identifier yet): a missing one is not found.
template <typename T>
QVariant present(const T& value, int32_t tag)
{
    // An error from the read itself is kept and not replaced by "not found".
    if (Err::Failed())
        return {};
    const bool missing = [&] {
        if constexpr (std::is_same_v<T, QDateTime>)
            return !value.isValid();
        else
            return value.isEmpty();
    }();
    if (missing) {
        raiseNotFound(tag);
        return {};
    }
    return QVariant(value);
}

// Raw header bytes as text: UTF-8 when they are valid UTF-8, else byte for byte (Latin-1), so that
// no header line is lost to a bad encoding.
QString headerText(const QByteArray& raw)
{
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode converts only when its result becomes a QString, so the text must be made here,
    // before hasError is asked. One bad byte, such as a lone 0xFC, turns the whole text to
    // Latin-1, including any valid UTF-8 in it.
    QString text = utf8.decode(raw);
    if (utf8.hasError())
        return QString::fromLatin1(raw);
    return text;
}

}  // namespace

QString HtmlToTextWithLinks(const QString& html) { return Outlook::HtmlToPlainTextWithLinks(html); }

// Gives the row's fields by number, 0 to 3; any other column is an invalid QVariant.
QVariant FolderTreeRow::Column(int column) const
{
    switch (column) {
    case 0: return Name;
    case 1: return ContainerClass;
    case 2: return ParentPath;
    case 3: return ParentIndex;
    default: return {};
    }
}

void PMapiWrapper::Initialize() { m_initialized = true; }

void PMapiWrapper::Uninitialize() { m_initialized = false; }

bool PMapiWrapper::ready()
{
    if (m_initialized)
        return true;
    Err::Raise(MapiErr::NotInitialized, QStringLiteral("The MAPI helper has not been initialised."));
    return false;
}

// The helper is checked before the argument, so a call that fails on both reports the missing
// initialisation.
bool PMapiWrapper::readyFor(bool given, const char* what)
{
    if (!ready())
        return false;
    if (!given) {
        raiseNoObject(what);
        return false;
    }
    // Later steps take Err::Failed as the outcome of their own reads, so an error left from an
    // earlier call would make good reads look failed. Clearing comes after the checks, which
    // leaves an error they raised in place.
    Err::Clear();
    return true;
}

QVariant PMapiWrapper::GetOneProp(const ItemPtr& item, int32_t tag)
{
    if (!readyFor(item != nullptr, "item"))
        return {};
    const Item& it = *item;
    // Either text type of a tag reaches the same case, and the value returned does not depend on
    // which was asked for.
    switch (canonical(tag)) {
    case MapiTag::PR_SUBJECT:
    case MapiTag::PR_DISPLAY_NAME: return checked(it.Subject());
    case MapiTag::PR_TRANSPORT_MESSAGE_HEADERS: return checked(headerText(it.InternetHeaders()));
    case MapiTag::PR_BODY: return checked(it.Body());
    case MapiTag::PR_BODY_HTML: return checked(it.HTMLBody());
    case MapiTag::PR_SENDER_NAME: return checked(it.SenderName());
    case MapiTag::PR_SENDER_EMAIL_ADDRESS: return checked(it.SenderEmailAddress());
    case MapiTag::PR_MESSAGE_CLASS: return checked(it.MessageClass());
    case MapiTag::PR_DISPLAY_TO: return checked(it.To());
    case MapiTag::PR_DISPLAY_CC: return checked(it.CC());
    case MapiTag::PR_DISPLAY_BCC: return checked(it.BCC());
    case MapiTag::PR_INTERNET_MESSAGE_ID: return checked(it.InternetMessageID());
    case MapiTag::PR_IMPORTANCE: return checked(it.Importance());
    case MapiTag::PR_MESSAGE_SIZE: return checked(it.Size());
    case MapiTag::PR_MESSAGE_DELIVERY_TIME: return present(it.ReceivedTime(), tag);
    case MapiTag::PR_CLIENT_SUBMIT_TIME: return present(it.SentOn(), tag);
    case MapiTag::PR_ENTRYID: return present(it.EntryID(), tag);  // empty: never saved, no identifier yet
    case MapiTag::PR_STORE_ENTRYID: {
        // Without a parent folder the result is empty, and no "not found" is raised here.
        const MAPIFolderPtr parent = it.Parent();
        return parent ? checked(parent->StoreID()) : QVariant();
    }
    default: raiseNotFound(tag); return {};
    }
}

QVariant PMapiWrapper::GetOneProp(const MAPIFolderPtr& folder, int32_t tag)
{
    if (!readyFor(folder != nullptr, "folder"))
        return {};
    switch (canonical(tag)) {
    case MapiTag::PR_DISPLAY_NAME: return checked(folder->Name());
    case MapiTag::PR_CONTAINER_CLASS: return checked(folder->ContainerClass());
    case MapiTag::PR_ENTRYID: return checked(folder->EntryID());
    case MapiTag::PR_STORE_ENTRYID: return checked(folder->StoreID());
    case MapiTag::PR_CONTENT_COUNT: {
        const ItemsPtr items = folder->Items();
        return items ? checked(items->Count()) : QVariant();
    }
    case MapiTag::PR_CONTENT_UNREAD: {
        const ItemsPtr items = folder->Items();
        // Unread items are counted through a filtered view of the folder's items; if either
        // collection is missing the result is empty, not 0.
        const ItemsPtr unread = items ? items->Restrict(QStringLiteral("[UnRead] = True")) : nullptr;
        return unread ? checked(unread->Count()) : QVariant();
    }
    case MapiTag::PR_SUBFOLDERS: {
        const FoldersPtr children = folder->Folders();
        return children ? checked(children->Count() > 0) : QVariant();
    }
    default: raiseNotFound(tag); return {};
    }
}

QString PMapiWrapper::GetOnePropString(const ItemPtr& item, int32_t tag)
{
    // A tag that is not text is refused before the item is looked at, so a null item with such a
    // tag gives "not found". ready comes first so that a helper not initialised reports that
    // instead.
    if (!isTextType(propType(tag))) {
        if (ready())
            raiseNotFound(tag);
        return {};
    }
    return GetOneProp(item, tag).toString();
}

// No RTF is read: the text is made from the HTML body, keeping its links, or is the plain body
// when the HTML is blank. The tag must match exactly, without folding of its type.
QString PMapiWrapper::GetRTFBodyText(const ItemPtr& item, int32_t tag)
{
    if (!readyFor(item != nullptr, "item"))
        return {};
    if (tag != MapiTag::PR_RTF_COMPRESSED) {
        raiseNotFound(tag);
        return {};
    }
    const QString html = item->HTMLBody();
    // Checked before the fallback, since a failed read would otherwise pass for an item without
    // HTML.
    if (Err::Failed())
        return {};
    if (!html.trimmed().isEmpty())
        return HtmlToTextWithLinks(html);
    const QString body = item->Body();
    return Err::Failed() ? QString() : body;
}

// Fills entries with one "name <address>" text per To, CC and BCC recipient and returns their
// number. On failure it returns 0 and leaves entries alone.
int32_t PMapiWrapper::GetRecipientAddresses(const ItemPtr& item, const NameSpacePtr& nameSpace,
                                            QStringList& entries)
{
    if (!readyFor(item != nullptr, "item"))
        return 0;
    const RecipientsPtr recipients = item->Recipients();
    if (!recipients)
        return 0;
    const int32_t count = recipients->Count();
    std::vector<std::pair<int32_t, RecipientPtr>> typed;  // each recipient once, with its type
    // A negative count would become a huge size_t, so it is raised to 0 first.
    typed.reserve(size_t(std::max(count, 0)));
    // The model's collections count from 1. std::move is only a cast here; r is emptied inside
    // emplace_back, after Type() has been read from it.
    for (int32_t i = 1; i <= count; ++i)
        if (RecipientPtr r = recipients->Item(i))
            typed.emplace_back(r->Type(), std::move(r));
    QStringList list;
    list.reserve(count);
    // Recipients by type, To before CC before BCC, each type in the order it was added.
    for (int32_t type : {olTo, olCC, olBCC}) {
        for (const auto& [recipientType, r] : typed) {
            // One pass per type keeps the order within it; a recipient of any other type is left
            // out.
            if (recipientType != type)
                continue;
            const QString address = r->Address();
            const QString given = r->Name().trimmed();
            QString name = given.isEmpty() ? address : given;
            // Callers take the text after the entry's first "<" as the address, so a display name
            // such as "Smith <Sales>" must not bring angle brackets of its own.
            name.replace(u'<', u'(').replace(u'>', u')');
            list << name + QStringLiteral(" <") + address + u'>';
        }
    }
    if (Err::Failed())
        return 0;
    entries = list;
    return static_cast<int32_t>(list.size());
}

QString PMapiWrapper::GetSenderAddress(const ItemPtr& item, const NameSpacePtr& nameSpace)
{
    if (!readyFor(item != nullptr, "item"))
        return {};
    const QString address = item->SenderEmailAddress().trimmed();
    return Err::Failed() ? QString() : address;
}

// On success addresses has three entries, the filled ones first: with only the first and third
// address set, it holds those two and an empty string, and 2 is returned.
int32_t PMapiWrapper::GetContactAddresses(const ItemPtr& contact, QStringList& addresses)
{
    if (!readyFor(contact != nullptr, "contact"))
        return 0;
    QStringList found;
    for (const QString& a : {contact->Email1Address(), contact->Email2Address(), contact->Email3Address()})
        if (!a.trimmed().isEmpty())
            found << a.trimmed();
    if (Err::Failed())
        return 0;
    // Taken before the padding, so that empty entries are not counted.
    const int32_t count = static_cast<int32_t>(found.size());
    while (found.size() < 3)
        found << QString();
    addresses = found;
    return count;
}

// Asks for the profile name with a helper of its own, so the caller needs none initialised. The
// error is taken out while the attempt is still in scope and raised again after the scope has
// closed.
QString PMapiWrapper::SessionProfileName(const NameSpacePtr& nameSpace)
{
    QString name;
    Err::Record error;
    {
        Err::Attempt ask;
        PMapiWrapper helper;
        helper.Initialize();
        if (ask.Succeeded())
            name = helper.GetSessionProfileName(nameSpace);
        error = ask.Take();
        helper.Uninitialize();
    }
    if (error.number != 0)
        Err::Raise(error);
    return name;
}

QString PMapiWrapper::GetSessionProfileName(const NameSpacePtr& nameSpace)
{
    if (!readyFor(nameSpace != nullptr, "session"))
        return {};
    const QString name = nameSpace->CurrentProfileName();
    return Err::Failed() ? QString() : name;
}

void PMapiWrapper::GetMyAddresses(const NameSpacePtr& nameSpace, QStringList& addresses)
{
    if (!readyFor(nameSpace != nullptr, "session"))
        return;
    const QStringList own = nameSpace->AccountAddresses();
    if (!Err::Failed())
        addresses = own;
}

// Returns "SUCCESS" or the description of the error, so each way out below must leave an error
// raised for the caller to see a reason.
QString PMapiWrapper::DeleteMAPIMessage(const ItemPtr& item, const MAPIFolderPtr& parentFolder)
{
    auto failure = [] { return Err::Description(); };
    // When both are missing, the message is the one named.
    if (!readyFor(item && parentFolder, item ? "folder" : "message"))
        return failure();
    const MAPIFolderPtr actual = item->Parent();
    if (!actual)
        return failure();
    // A message that now lies in another folder than the caller believes is not deleted.
    if (!actual->IsSameAs(parentFolder)) {
        Err::Raise(MapiErr::NotFound, QStringLiteral("The message is not in the folder %1.").arg(parentFolder->FolderPath()));
        return failure();
    }
    if (!item->DeleteForGood()) {
        // A refusal that came without an error gets one here, or the description returned would be
        // empty; an error already raised is kept.
        if (!Err::Failed())
            Err::Raise(MapiErr::NotFound, QStringLiteral("The message could not be deleted."));
        return failure();
    }
    return QStringLiteral("SUCCESS");
}

void PMapiWrapper::GetFolderTree(const MAPIFolderPtr& folder, FolderTreeTable& table)
{
    if (!readyFor(folder != nullptr, "folder"))
        return;
    // Rows are collected here and handed over only after a complete walk. The starting folder gets
    // no row. If it holds A, with A1 inside, and B, the rows are A (parent -1, empty path), A1
    // (parent 0, path "\A") and B (parent -1, empty path).
    FolderTreeTable rows;
    // Depth first, so that every parent's row comes before its children's.
    std::function<bool(const MAPIFolderPtr&, const QString&, int32_t)> walk =
        [&](const MAPIFolderPtr& parent, const QString& parentPath, int32_t parentIndex) {
            const FoldersPtr children = parent->Folders();
            if (!children)
                return false;
            const int32_t count = children->Count();
            for (int32_t i = 1; i <= count; ++i) {
                const MAPIFolderPtr child = children->Item(i);
                if (!child)
                    return false;
                FolderTreeRow row;
                row.Name = child->Name();
                row.ContainerClass = child->ContainerClass();
                row.ParentPath = parentPath;
                row.ParentIndex = parentIndex;
                // Checked before the row is added, so that no row with failed reads gets in.
                if (Err::Failed())
                    return false;
                // The size before adding is the position the row will take, which its children
                // store as their parent index.
                const int32_t index = static_cast<int32_t>(rows.size());
                rows << row;
                if (!walk(child, parentPath + u'\\' + row.Name, index))
                    return false;
            }
            return !Err::Failed();
        };
    // A folder without subfolders leaves the caller's table unchanged instead of emptying it.
    if (walk(folder, QString(), -1) && !rows.isEmpty())
        table = rows;
}
