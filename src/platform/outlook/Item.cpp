/*
 * Reads, edits, copies, sends and closes one mail store item. The state lives in an ItemData that
 * several Item wrappers can share, so a change or deletion made through one is seen by the others.
 * Parts are read from the store when first needed: load() takes the core fields, and its sibling
 * loaders call it before reading bodies, recipients, attachments or user properties. Setters
 * mostly change memory and raise dirty flags, which Save() passes on to the session; the read flag
 * of a stored item is written at once. Recipients and Recipient edit the same data.
 */
#include "platform/outlook/Item.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>

#include "platform/err/Err.h"
#include "platform/outlook/ItemFilter.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/Session.h"
#include "platform/win/Clock.h"

namespace Outlook {

using detail::Raise;

namespace detail {
void RaiseBadIndex() { Raise(Error::DispatchException, QStringLiteral("Array index out of bounds.")); }
}  // namespace detail

namespace {

struct Kind
{
    const char* prefix;
    const char* typeName;
    int32_t objectClass;
};

// Longer prefixes first: "IPM.TaskRequest" before "IPM.Task".
const Kind kKinds[] = {
    {"REPORT.", "ReportItem", olReport},
    {"IPM.Schedule.Meeting", "MeetingItem", olMeetingRequest},
    {"IPM.TaskRequest", "TaskRequestItem", olTaskRequest},
    {"IPM.Task", "TaskItem", olTask},
    {"IPM.Post", "PostItem", olPost},
    {"IPM.Contact", "ContactItem", olContact},
    {"IPM.DistList", "DistListItem", olDistributionList},
    {"IPM.Appointment", "AppointmentItem", olAppointment},
    {"IPM.StickyNote", "NoteItem", olNote},
    {"IPM.Activity", "JournalItem", olJournal},
};

// Matches whole dotted parts, ignoring case: "IPM.Task.Custom" is a task since a dot follows the
// prefix, while "IPM.Tasks" matches nothing and counts as mail. "REPORT." ends in its own dot, so
// whatever follows it is accepted.
const Kind& kindOf(const QString& messageClass)
{
    static const Kind mail{"IPM.Note", "MailItem", olMail};
    // Most items are mail, whose class begins none of the kinds' prefixes.
    if (messageClass == QLatin1String(mail.prefix))
        return mail;
    for (const Kind& k : kKinds) {
        const QLatin1String prefix(k.prefix);
        if (messageClass.startsWith(prefix, Qt::CaseInsensitive)
            && (prefix.endsWith(u'.') || messageClass.size() == prefix.size()
                || messageClass.at(prefix.size()) == u'.'))
            return k;
    }
    return mail;
}

// "Name <address>", "address" or a bare name.
void parseRecipient(const QString& text, QString& name, QString& address)
{
    // The first group may be empty, so an address in angle brackets alone still matches and then
    // serves as the name too. One pair of quotes around the name is removed.
    static const QRegularExpression angle(QStringLiteral(R"(^\s*(.*?)\s*<([^<>]*)>\s*$)"));
    const QString t = text.trimmed();
    if (const auto m = angle.match(t); m.hasMatch()) {
        name = m.captured(1).trimmed();
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.mid(1, name.size() - 2);
        address = m.captured(2).trimmed();
        if (name.isEmpty())
            name = address;
        return;
    }
    name = t;
    // Text with an @ and no space is taken as an address. Anything else leaves the address empty,
    // which marks the recipient as unresolved.
    address = t.contains(u'@') && !t.contains(u' ') ? t : QString();
}

}  // namespace

Item::Item(const std::shared_ptr<detail::Session>& session, const std::shared_ptr<detail::ItemData>& data)
    : m_session(session), m_data(data)
{
}

Item::~Item() = default;

// Tells the two ways an item becomes unusable apart: the item itself is gone, or its store was
// closed. The loaders below rest on this check before they touch m_data->store.
bool Item::alive() const
{
    if (m_data->gone) {
        detail::RaiseGone();
        return false;
    }
    if (!m_data->store || !m_data->store->open) {
        Raise(Error::ObjectNotFound, QStringLiteral("The store of the item is no longer open."));
        return false;
    }
    return true;
}

// An id of 0 means the item has no stored row yet, so there is nothing to read and it only gets
// its starting values.
bool Item::load() const
{
    if (!alive())
        return false;
    if (m_data->loaded)
        return true;
    if (m_data->id == 0) {
        m_data->markNew();
        return true;
    }
    // A failed read of the core is treated as the item having vanished. The gone mark sits in the
    // shared data, so later calls through any wrapper of it stop in alive().
    if (!m_data->store->readCore(*m_data)) {
        m_session->forget(m_data->store.get(), m_data->id);
        m_data->gone = true;
        detail::RaiseGone();
        return false;
    }
    return true;
}

bool Item::loadBodies() const
{
    if (!load())
        return false;
    // Called for new items and for bodies already read as well, unlike the loaders below.
    // readBodies must return true in those cases, since a false here marks the item as gone.
    if (m_data->store->readBodies(*m_data))
        return true;
    m_session->forget(m_data->store.get(), m_data->id);
    m_data->gone = true;
    detail::RaiseGone();
    return false;
}

// A new item has its recipients in memory only, so nothing is read for it. A failed read reports
// the SQL error but leaves the item usable, and the next call tries again; the two loaders after
// this one work the same way.
bool Item::loadRecipients() const
{
    if (!load())
        return false;
    if (m_data->recipientsLoaded || m_data->id == 0)
        return true;
    if (m_data->store->readRecipients(*m_data))
        return true;
    m_data->store->raiseSqlError(QStringLiteral("The recipients could not be read"));
    return false;
}

bool Item::loadAttachments() const
{
    if (!load())
        return false;
    if (m_data->attachmentsLoaded || m_data->id == 0)
        return true;
    if (m_data->store->readAttachments(*m_data))
        return true;
    m_data->store->raiseSqlError(QStringLiteral("The attachments could not be read"));
    return false;
}

bool Item::loadUserProperties() const
{
    if (!load())
        return false;
    if (m_data->propertiesLoaded || m_data->id == 0)
        return true;
    if (m_data->store->readProperties(*m_data))
        return true;
    m_data->store->raiseSqlError(QStringLiteral("The user properties could not be read"));
    return false;
}

void Item::touch() { m_data->dirty = true; }

int32_t Item::Class() const { return load() ? kindOf(m_data->messageClass).objectClass : 0; }

QString Item::TypeName() const
{
    if (m_data->loaded)  // known without asking the store, also for an item that is gone
        return QLatin1String(kindOf(m_data->messageClass).typeName);
    return load() ? QLatin1String(kindOf(m_data->messageClass).typeName) : QString();
}

QString Item::MessageClass() const { return load() ? m_data->messageClass : QString(); }

void Item::SetMessageClass(const QString& value)
{
    if (!load())
        return;
    // An empty class falls back to plain mail. Class() and TypeName() are derived from this text,
    // so they change with it.
    m_data->messageClass = value.isEmpty() ? QStringLiteral("IPM.Note") : value;
    touch();
}

// Empty until the item has been saved, because the identifier is built from the row id. That id is
// known without loading, so alive() is enough.
QString Item::EntryID() const
{
    if (!alive())
        return {};
    return m_data->id ? m_data->store->entryId(2, m_data->id) : QString();
}

MAPIFolderPtr Item::Parent() const
{
    if (!load())
        return nullptr;
    return m_session->folder(m_data->store, m_data->folderId);
}

bool Item::Saved() const
{
    if (!alive())
        return false;
    const auto& d = *m_data;
    // bodiesDirty need not be tested: the setters that raise it also call touch(), which sets
    // dirty.
    return d.id != 0 && !d.dirty && !d.recipientsDirty && !d.attachmentsDirty && !d.propertiesDirty;
}

bool Item::Sent() const { return load() && m_data->sent; }

// Defines a getter and setter pair for a text field in the core part. When load() fails the getter
// returns a null string and the setter changes nothing; the error is already set by then.
#define OST_TEXT_PROPERTY(Getter, Setter, field)                                                                       \
    QString Item::Getter() const { return load() ? m_data->field : QString(); }                                        \
    void Item::Setter(const QString& value)                                                                            \
    {                                                                                                                  \
        if (!load())                                                                                                   \
            return;                                                                                                    \
        m_data->field = value;                                                                                         \
        touch();                                                                                                       \
    }

OST_TEXT_PROPERTY(Subject, SetSubject, subject)
OST_TEXT_PROPERTY(SenderName, SetSenderName, senderName)
OST_TEXT_PROPERTY(SenderEmailAddress, SetSenderEmailAddress, senderAddress)
OST_TEXT_PROPERTY(InternetMessageID, SetInternetMessageID, messageId)
OST_TEXT_PROPERTY(Email1Address, SetEmail1Address, email1)
OST_TEXT_PROPERTY(Email2Address, SetEmail2Address, email2)
OST_TEXT_PROPERTY(Email3Address, SetEmail3Address, email3)

QString Item::Body() const { return loadBodies() ? m_data->body : QString(); }

void Item::SetBody(const QString& value)
{
    // The bodies are read before one is replaced. Plain text, HTML and headers share a single
    // loaded state and one dirty flag, so a later read could otherwise overwrite the new text. The
    // HTML body is not adjusted to match.
    if (!loadBodies())
        return;
    m_data->body = value;
    m_data->bodiesDirty = true;
    touch();
}

QString Item::HTMLBody() const { return loadBodies() ? m_data->htmlBody : QString(); }

void Item::SetHTMLBody(const QString& value)
{
    if (!loadBodies())
        return;
    m_data->htmlBody = value;
    m_data->bodiesDirty = true;
    touch();
}

// The getter converts to local time, so a value set in UTC comes back as the same instant on the
// local clock. An unset time stays invalid.
#define OST_TIME_PROPERTY(Getter, Setter, field)                                                                       \
    QDateTime Item::Getter() const { return load() ? m_data->field.toLocalTime() : QDateTime(); }                      \
    void Item::Setter(const QDateTime& value)                                                                          \
    {                                                                                                                  \
        if (!load())                                                                                                   \
            return;                                                                                                    \
        m_data->field = value;                                                                                         \
        touch();                                                                                                       \
    }

OST_TIME_PROPERTY(ReceivedTime, SetReceivedTime, received)
OST_TIME_PROPERTY(SentOn, SetSentOn, sentOn)
OST_TIME_PROPERTY(DateCompleted, SetDateCompleted, dateCompleted)

QDateTime Item::CreationTime() const { return load() ? m_data->created.toLocalTime() : QDateTime(); }
QDateTime Item::LastModificationTime() const { return load() ? m_data->modified.toLocalTime() : QDateTime(); }

bool Item::UnRead() const { return load() && m_data->unread; }

void Item::SetUnRead(bool value)
{
    if (!load())
        return;
    // An item without a row has nothing to update in the store, so its flag waits for Save() like
    // other fields.
    if (m_data->id == 0) {
        m_data->unread = value;
        touch();
        return;
    }
    if (m_data->unread == value)
        return;
    // The read flag is written at once.
    if (!m_data->store->updateUnread(m_data->id, value)) {
        m_data->store->raiseSqlError(QStringLiteral("The read state could not be saved"));
        return;
    }
    m_data->unread = value;
    // The store is written first, so after a failure memory still agrees with it. The step handed
    // to the store puts the old value back; !value is that old value because equal values returned
    // earlier. It holds the data by shared pointer and therefore does not depend on this Item
    // living on.
    m_data->store->undoable([data = m_data, value] { data->unread = !value; });
    m_session->itemChanged(m_data->store, m_data->folderId, m_data->id);
}

int32_t Item::Importance() const { return load() ? m_data->importance : olImportanceNormal; }

void Item::SetImportance(int32_t value)
{
    if (!load())
        return;
    if (value < olImportanceLow || value > olImportanceHigh) {
        Raise(Error::InvalidParameter, QStringLiteral("One or more parameter values are not valid."));
        return;
    }
    m_data->importance = value;
    touch();
}

int32_t Item::FlagStatus() const { return load() ? m_data->flagStatus : olNoFlag; }

void Item::SetFlagStatus(int32_t value)
{
    if (!load())
        return;
    if (value < olNoFlag || value > olFlagMarked) {
        Raise(Error::InvalidParameter, QStringLiteral("One or more parameter values are not valid."));
        return;
    }
    m_data->flagStatus = value;
    touch();
}

bool Item::ReadReceiptRequested() const { return load() && m_data->readReceipt; }

void Item::SetReadReceiptRequested(bool value)
{
    if (!load())
        return;
    m_data->readReceipt = value;
    touch();
}

int32_t Item::Size() const
{
    if (!load())
        return 0;
    const auto& d = *m_data;
    // The stored size holds only while core, bodies and attachments are unchanged; a body edit is
    // covered because it sets dirty too. Otherwise the size is worked out from the data in memory,
    // which needs the bodies.
    if (d.id != 0 && !d.dirty && !d.attachmentsDirty)
        return d.size;
    return loadBodies() ? d.computeSize() : 0;
}

int64_t Item::MemoryHeld() const { return int64_t(sizeof(Item)) + (m_data ? m_data->memoryHeld() : 0); }

QByteArray Item::InternetHeaders() const { return loadBodies() ? m_data->headers : QByteArray(); }

void Item::SetInternetHeaders(const QByteArray& value)
{
    if (!loadBodies())
        return;
    m_data->headers = value;
    m_data->bodiesDirty = true;
    touch();
}

// ---- recipients as texts ----

void Item::SetInternetHeader(const QString& name, const QString& value)
{
    if (!alive())
        return;
    // The character class takes visible ASCII without the colon, which ends a field name in a mail
    // header. A line break in the value would start another header line, so it is refused.
    static const QRegularExpression fieldName(QStringLiteral("^[!-9;-~]+$"));
    if (!fieldName.match(name).hasMatch() || value.contains(u'\r') || value.contains(u'\n')) {
        detail::Raise(Error::InvalidParameter, QStringLiteral("The header \"%1\" cannot be set.").arg(name));
        return;
    }
    auto& headers = m_data->outgoingHeaders;
    // Names compare without case, so setting a header a second time replaces its value instead of
    // adding a second line.
    for (auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    headers.emplace_back(name, value);
}

QString Item::recipientNames(int32_t type) const
{
    if (!loadRecipients())
        return {};
    QStringList names;
    for (const auto& r : m_data->recipients)
        if (r->type == type)
            names.append(r->name.isEmpty() ? r->address : r->name);
    return names.join(QStringLiteral("; "));
}

// Replaces the recipients of one type and leaves the other types in place; the new ones go to the
// end of the common list. "A; ;B" gives two recipients, the blank part being skipped, and an empty
// text removes all of that type. Only the semicolon separates, so a comma can be part of a name.
void Item::setRecipients(int32_t type, const QString& list)
{
    if (!loadRecipients())
        return;
    auto& all = m_data->recipients;
    all.erase(std::remove_if(all.begin(), all.end(), [type](const auto& r) { return r->type == type; }), all.end());
    for (const QString& part : list.split(u';', Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty())
            continue;
        auto r = std::make_shared<detail::RecipientData>();
        parseRecipient(part, r->name, r->address);
        r->type = type;
        all.push_back(r);
    }
    m_data->recipientsDirty = true;
}

QString Item::To() const { return recipientNames(olTo); }
void Item::SetTo(const QString& value) { setRecipients(olTo, value); }
QString Item::CC() const { return recipientNames(olCC); }
void Item::SetCC(const QString& value) { setRecipients(olCC, value); }
QString Item::BCC() const { return recipientNames(olBCC); }
void Item::SetBCC(const QString& value) { setRecipients(olBCC, value); }

// The collection gets an ItemPtr from the session instead of this, so it can outlive the wrapper
// it was asked from. The list is loaded first because the collection's own members read it
// directly.
RecipientsPtr Item::Recipients()
{
    if (!loadRecipients())
        return nullptr;
    return std::make_shared<Outlook::Recipients>(m_session->wrap(m_data));
}

AttachmentsPtr Item::Attachments()
{
    if (!loadAttachments())
        return nullptr;
    return std::make_shared<Outlook::Attachments>(m_session->wrap(m_data));
}

UserPropertiesPtr Item::UserProperties()
{
    if (!loadUserProperties())
        return nullptr;
    return std::make_shared<Outlook::UserProperties>(m_session->wrap(m_data));
}

// ---- operations ----

bool Item::usableTarget(const MAPIFolderPtr& folder)
{
    if (!folder) {
        detail::Raise(Err::ObjectRequired, QStringLiteral("Object required"));
        return false;
    }
    return folder->alive();
}

// The final argument of moveItem chooses between moving (false) and copying (true). A move needs
// only a living item, while the copying members load it first.
ItemPtr Item::Move(const MAPIFolderPtr& folder)
{
    if (detail::RefusedAt("Item::Move", m_data->store.get(), QStringLiteral("The item could not be moved")))
        return nullptr;
    if (!alive())
        return nullptr;
    if (!usableTarget(folder))
        return nullptr;
    return m_session->moveItem(m_data, folder->store(), folder->id(), false);
}

ItemPtr Item::Copy()
{
    if (detail::RefusedAt("Item::Copy", m_data->store.get(), QStringLiteral("The item could not be copied")))
        return nullptr;
    if (!load())
        return nullptr;
    return m_session->moveItem(m_data, m_data->store, m_data->folderId, true);
}

ItemPtr Item::CopyTo(const MAPIFolderPtr& folder)
{
    // CopyTo() and PrepareCopy() ask under the same name as Copy(), so a refusal set for
    // "Item::Copy" applies to all three.
    if (detail::RefusedAt("Item::Copy", m_data->store.get(), QStringLiteral("The item could not be copied")))
        return nullptr;
    if (!load())
        return nullptr;
    if (!usableTarget(folder))
        return nullptr;
    return m_session->moveItem(m_data, folder->store(), folder->id(), true);
}

ItemPtr Item::PrepareCopy(const MAPIFolderPtr& folder)
{
    if (detail::RefusedAt("Item::Copy", m_data->store.get(), QStringLiteral("The item could not be copied")))
        return nullptr;
    if (!load())
        return nullptr;
    if (!usableTarget(folder))
        return nullptr;
    return m_session->prepareCopy(m_data, folder->store(), folder->id());
}

void Item::Delete()
{
    if (alive())
        m_session->deleteItem(m_data, false);
}

bool Item::DeleteForGood()
{
    return alive() && m_session->deleteItem(m_data, true);
}

void Item::Save()
{
    if (detail::RefusedAt("Item::Save", m_data->store.get(), QStringLiteral("The item could not be saved")))
        return;
    if (load())
        m_session->saveItem(m_data);
}

void Item::Close(int32_t saveMode)
{
    if (!alive())
        return;
    if (saveMode == olDiscard) {
        if (m_data->id == 0)
            return;
        // Unsaved changes are dropped; the next read takes the stored item.
        auto& d = *m_data;
        // Clearing the loaded flags makes the next access read the store again, and clearing the
        // dirty flags keeps the dropped edits from being saved. The lists are emptied along with
        // them, so no discarded entry stays behind. Other wrappers of this data see the reset too.
        d.loaded = d.bodiesLoaded = d.recipientsLoaded = d.attachmentsLoaded = d.propertiesLoaded = false;
        d.dirty = d.bodiesDirty = d.recipientsDirty = d.attachmentsDirty = d.propertiesDirty = false;
        d.recipients.clear();
        d.attachments.clear();
        d.properties.clear();
    } else if (!Saved()) {
        // Any mode other than olDiscard ends up here: changes are saved without a question to the
        // user.
        Save();
    }
    emit m_session->notifier->itemClosed(m_session->wrap(m_data));
}

// Builds a forward (kind 0), a reply (1) or a reply to all (2) as a new item that quotes this one.
// The source is loaded in full first, because the code below reads its fields directly.
ItemPtr Item::makeResponse(const QString& prefix, int kind)
{
    if (!loadBodies() || !loadRecipients() || !loadAttachments())
        return nullptr;
    const auto& d = *m_data;
    auto store = m_session->defaultStore();
    const detail::FolderRec* drafts = store ? store->special(olFolderDrafts) : nullptr;
    auto out = std::make_shared<detail::ItemData>();
    out->session = m_session;
    // The response goes to Drafts of the default store; without such a folder it takes the store
    // and folder of the source item.
    out->store = drafts ? store : d.store;
    out->folderId = drafts ? drafts->id : d.folderId;
    out->markNew();
    out->messageClass = QStringLiteral("IPM.Note");
    out->senderName = m_session->userName;
    out->senderAddress = m_session->addresses.value(0);
    out->subject = prefix + d.subject;
    // The five texts are put in by one arg() call, so a "%1" inside a subject or name is not taken
    // for a placeholder. The C locale keeps day and month names English whatever the user's
    // language, and the received time stands in when no sent time is set.
    const QString header = QStringLiteral("-----Original Message-----\r\nFrom: %1\r\nSent: %2\r\nTo: %3\r\n%4Subject: %5\r\n\r\n")
                               .arg(d.senderName.isEmpty() ? d.senderAddress : d.senderName,
                                    QLocale::c().toString(d.sentOn.isValid() ? d.sentOn : d.received,
                                                          QStringLiteral("dddd, MMMM d, yyyy h:mm AP")),
                                    recipientNames(olTo),
                                    recipientNames(olCC).isEmpty()
                                        ? QString()
                                        : QStringLiteral("Cc: %1\r\n").arg(recipientNames(olCC)),
                                    d.subject);
    out->body = QStringLiteral("\r\n\r\n") + header + d.body;
    // The quoted header is escaped before its line breaks become <br>; in the other order the tags
    // themselves would show as text. An item without HTML gets a plain text response only.
    if (!d.htmlBody.isEmpty())
        out->htmlBody = QStringLiteral("<div><br></div><hr><div>%1</div>").arg(header.toHtmlEscaped().replace(
                            QStringLiteral("\r\n"), QStringLiteral("<br>")))
                        + d.htmlBody;
    if (kind == 0) {
        // Forward: the attachments go along.
        for (const auto& a : d.attachments) {
            if (a->removed)
                continue;
            // The content must be in memory before copying: the copy loses its row id below and
            // could not fetch the content from the store later.
            if (!a->dataLoaded && a->rowId && !d.store->readAttachmentData(*a)) {
                d.store->raiseSqlError(QStringLiteral("The attachments could not be read"));
                return nullptr;
            }
            auto copy = std::make_shared<detail::AttachmentData>(*a);
            copy->rowId = 0;
            out->attachments.push_back(copy);
        }
    } else {
        // The sender is added without comparing it to the user's own addresses, so a reply to
        // one's own message still has a recipient.
        auto sender = std::make_shared<detail::RecipientData>();
        sender->name = d.senderName.isEmpty() ? d.senderAddress : d.senderName;
        sender->address = d.senderAddress;
        sender->type = olTo;
        out->recipients.push_back(sender);
        if (kind == 2) {
            // Collects lower-case addresses that must not be added again, starting with the sender
            // and the user. With sender S, user U, To "U; B" and Cc "b; C", the response goes to
            // S, B and C.
            QStringList seen{d.senderAddress.toLower()};
            for (const QString& own : m_session->addresses)
                seen.append(own.toLower());
            for (const auto& r : d.recipients) {
                if (r->type != olTo && r->type != olCC)
                    continue;
                // A recipient without an address cannot be compared, so it is kept.
                if (!r->address.isEmpty() && seen.contains(r->address.toLower()))
                    continue;
                seen.append(r->address.toLower());
                // Copied, so that editing the response leaves the original's recipients alone. The
                // copy keeps its To or Cc type; Bcc recipients were skipped above.
                out->recipients.push_back(std::make_shared<detail::RecipientData>(*r));
            }
        }
    }
    return m_session->wrap(out);
}

ItemPtr Item::Forward() { return makeResponse(QStringLiteral("FW: "), 0); }
ItemPtr Item::Reply() { return makeResponse(QStringLiteral("RE: "), 1); }
ItemPtr Item::ReplyAll() { return makeResponse(QStringLiteral("RE: "), 2); }

void Item::Send()
{
    if (!loadBodies() || !loadRecipients() || !loadAttachments() || !loadUserProperties())
        return;
    if (m_data->recipients.empty()) {
        Raise(Error::OperationFailed, QStringLiteral("There must be at least one name or distribution list in the To, Cc, or Bcc box."));
        return;
    }
    // One recipient without an address stops the whole send. Names are not resolved here, so
    // Recipient::Resolve() or ResolveAll() has to be called beforehand for any that still need it.
    for (const auto& r : m_data->recipients)
        if (r->address.isEmpty()) {
            Raise(Error::OperationFailed, QStringLiteral("Outlook does not recognize one or more names."));
            return;
        }
    detail::SendItem(m_session, m_data);
}

// Opens no window itself; it only announces the item, and a listener to the signal does the
// showing. The argument has no effect.
void Item::Display(bool)
{
    if (load())
        emit m_session->notifier->itemDisplayed(m_session->wrap(m_data));
}

// ---- Recipients ----

int32_t Recipients::Count() const
{
    if (!m_item->alive())
        return 0;
    return int32_t(m_item->data()->recipients.size());
}

RecipientPtr Recipients::Item(int32_t index) const
{
    if (!m_item->alive())
        return nullptr;
    const auto& list = m_item->data()->recipients;
    if (index < 1 || index > int32_t(list.size())) {
        detail::RaiseBadIndex();
        return nullptr;
    }
    // The Recipient shares its entry with the list, so a change made through it changes the item.
    return std::make_shared<Recipient>(m_item, list[size_t(index - 1)]);
}

RecipientPtr Recipients::Add(const QString& name)
{
    if (!m_item->alive())
        return nullptr;
    // Blank text is refused, but a name without an address is accepted and stays unresolved.
    if (name.trimmed().isEmpty()) {
        Raise(Error::InvalidParameter, QStringLiteral("One or more parameter values are not valid."));
        return nullptr;
    }
    auto r = std::make_shared<detail::RecipientData>();
    parseRecipient(name, r->name, r->address);
    m_item->data()->recipients.push_back(r);
    m_item->data()->recipientsDirty = true;
    return std::make_shared<Recipient>(m_item, r);
}

void Recipients::Remove(int32_t index)
{
    if (!m_item->alive())
        return;
    auto& list = m_item->data()->recipients;
    if (index < 1 || index > int32_t(list.size())) {
        detail::RaiseBadIndex();
        return;
    }
    // Later recipients move down by one: after removing 1 of 3, the former second is at index 1. A
    // loop that removes several should therefore run from the highest index down.
    list.erase(list.begin() + (index - 1));
    m_item->data()->recipientsDirty = true;
}

bool Recipients::ResolveAll()
{
    if (!m_item->alive())
        return false;
    bool all = true;
    for (const auto& r : m_item->data()->recipients)
        all = Recipient(m_item, r).Resolve() && all;
    return all;
}

// A recipient can exist without an item; it then counts as alive, and changes to it have no item
// to mark as dirty.
bool Recipient::alive() const { return !m_item || m_item->alive(); }
QString Recipient::Name() const { return alive() ? m_data->name : QString(); }
QString Recipient::Address() const { return alive() ? m_data->address : QString(); }
int32_t Recipient::Type() const { return alive() ? m_data->type : 0; }

void Recipient::SetType(int32_t type)
{
    if (!alive())
        return;
    if (type < olTo || type > olBCC) {
        Raise(Error::InvalidParameter, QStringLiteral("One or more parameter values are not valid."));
        return;
    }
    m_data->type = type;
    if (m_item)
        m_item->data()->recipientsDirty = true;
}

bool Recipient::Resolved() const { return alive() && !m_data->address.isEmpty(); }

// No address book is consulted: the address can only come from the name text itself, as in "Name
// <address>". Name and address are replaced together, and only when an address was found, so a
// failed try leaves the recipient as it was.
bool Recipient::Resolve()
{
    if (!alive())
        return false;
    if (m_data->address.isEmpty()) {
        QString name, address;
        parseRecipient(m_data->name, name, address);
        if (!address.isEmpty()) {
            m_data->address = address;
            m_data->name = name;
            if (m_item)
                m_item->data()->recipientsDirty = true;
        }
    }
    return !m_data->address.isEmpty();
}

}  // namespace Outlook
