// Mail in and out of the stores: delivering mail files, and sending items to the profile's outbox
// folder as RFC 822 files, each with its copy in Sent Items.
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUuid>
#include <utility>
#include <optional>
#include <sqlite3.h>

#include "platform/err/DurableFile.h"
#include "platform/err/Err.h"
#include "platform/mail/MailImport.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Session.h"
#include "platform/win/Clock.h"

namespace Outlook {

namespace detail {

// Messages a delivery stores in one write: one commit for many, and little lost to a process
// killed before the write.
constexpr int kMessagesWrittenTogether = 64;

// The hash of a file's first messages, chained on from that of the ones before them.
QByteArray Chained(const QByteArray& chain, const QByteArray& message)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(chain);
    hash.addData(message);
    return hash.result();
}

struct DeliverySource
{
    std::shared_ptr<Session> session;
    MAPIFolderPtr target;
    QString path;  // absolute
    MailSource source;
    qsizetype next = 0;
    int32_t delivered = 0;
    QByteArray chain;      // over the messages before next
    bool noted = false;    // the target store holds a note of this delivery
    bool stopped = false;  // a write failed: nothing more is delivered

    bool done() const { return stopped || (next >= source.messages.size() && !source.moreToRead()); }

    // Reads the source up to the next message: whether there is one.
    bool readAhead()
    {
        while (next >= source.messages.size() && source.moreToRead())
            ReadPendingFile(source);
        return next < source.messages.size();
    }

    // Stores the next message (readAhead found one): whether it was stored. The delivery stays at
    // a message that was not.
    bool deliverNext()
    {
        const QByteArray message = std::exchange(source.messages[next], {});  // delivered mail is not held twice
        if (!target->DeliverMessage(ParseMessage(message)))
            return false;
        chain = Chained(chain, message);
        ++next;
        return true;
    }

    // A delivery of this file cut short before: its messages the store holds are passed over when
    // they are still the file's first ones (else the file is delivered from its start).
    void resume()
    {
        const std::optional<StoreData::DeliveryNote> note = target->store()->deliveryNote(path);
        if (!note)
            return;
        noted = true;
        QByteArray prefix;
        qsizetype read = 0;
        while (read < note->messages && (read < source.messages.size() || source.moreToRead())) {
            if (read == source.messages.size()) {
                ReadPendingFile(source);
                continue;
            }
            prefix = Chained(prefix, std::exchange(source.messages[read++], {}));
        }
        if (read == note->messages && prefix == note->chain) {
            next = read;
            chain = prefix;
        } else {
            source = OpenMailSource(path);
        }
    }

    // What a folder held that could not be read is named once the rest is in, unless a message
    // that was read could not be stored (that failure is left standing).
    void nameSkipped()
    {
        if (done() && !stopped && source.skipped != 0)
            Raise(source.skipped, source.problem);
    }

    // The batch's note of how far the delivery got, or, for the batch that ends it, its removal.
    bool noteProgress(bool ended)
    {
        StoreData& store = *target->store();
        if (ended)
            return !noted || store.dropDeliveryNote(path);
        noted = true;
        return store.noteDelivery(path, {next, chain});
    }

    // Messages for about that long, a write of up to kMessagesWrittenTogether at a time. A write
    // that fails, or a message that cannot be stored, ends the delivery there: the store holds the
    // file's first messages, as after a kill, and the failure says which were left out. A write
    // that fails stores none of its messages (the client's view is as before it).
    void deliverFor(int milliseconds)
    {
        QElapsedTimer slice;
        slice.start();
        do {
            const qsizetype first = next;
            const QByteArray chainBefore = chain;
            session->holdWrites(false);
            int32_t stored = 0;
            bool failed = false;
            for (int i = 0; i < kMessagesWrittenTogether && !failed && readAhead(); ++i) {
                if (deliverNext())
                    ++stored;
                else
                    failed = true;
                if (slice.elapsed() >= milliseconds)
                    break;
            }
            // The note goes into the batch with the messages it counts (none when SQLite undid the
            // batch by itself); a batch that cannot take it is undone.
            StoreData& store = *target->store();
            const bool ended = !failed && !readAhead();
            const bool batchStands = stored == 0 || (store.batchOpen && store.inTransaction());
            if (batchStands && (stored > 0 || ended) && !noteProgress(ended)) {
                failed = true;
                session->batchLost(store);
            }
            if (session->writeHeld()) {
                delivered += stored;
            } else {
                next = first;
                chain = chainBefore;
                failed = true;
            }
            if (failed) {
                stop();
                return;
            }
        } while (!done() && slice.elapsed() < milliseconds);
        nameSkipped();
    }

    // Ends the delivery at the message next, saying so with the failure that ended it.
    void stop()
    {
        stopped = true;
        const Err::Record failure = Err::Take();
        Raise(failure.number ? failure.number : int32_t(Error::OperationFailed),
              QStringLiteral("%1; message %2 of it and those after were not delivered (delivering it again delivers "
                             "them)")
                  .arg(failure.number ? failure.description : QStringLiteral("The store could not be written"))
                  .arg(next + 1));
    }
};

namespace {

std::unique_ptr<DeliverySource> startSource(const std::shared_ptr<Session>& session, const QString& path,
                                            const MAPIFolderPtr& folder)
{
    MAPIFolderPtr target = folder;
    if (!target) {
        auto store = session->defaultStore();
        const FolderRec* inbox = store ? store->special(olFolderInbox) : nullptr;
        if (!inbox) {
            Raise(Error::ObjectNotFound, QStringLiteral("The Inbox could not be found."));
            return nullptr;
        }
        target = session->folder(store, inbox->id);
    }
    if (!target->alive())
        return nullptr;
    // A folder's files, and a large mbox file's chunks, are read as their messages are delivered,
    // in the delivery's slices.
    MailSource source = OpenMailSource(path);
    if (source.failure != 0) {
        Raise(source.failure, source.problem);
        return nullptr;
    }
    auto delivery = std::make_unique<DeliverySource>();
    delivery->session = session;
    delivery->target = target;
    delivery->path = QFileInfo(path).absoluteFilePath();
    delivery->source = std::move(source);
    delivery->resume();
    // A source that holds no message ends at once: what of it could not be read is named now.
    if (delivery->source.messages.isEmpty() && delivery->source.skipped != 0)
        Raise(delivery->source.skipped, delivery->source.problem);
    return delivery;
}

}  // namespace

std::unique_ptr<MailDelivery> StartDelivery(const std::shared_ptr<Session>& session, const QString& path,
                                            const MAPIFolderPtr& folder)
{
    return std::make_unique<MailDelivery>(startSource(session, path, folder));
}

}  // namespace detail

MailDelivery::MailDelivery() = default;

MailDelivery::MailDelivery(std::unique_ptr<detail::DeliverySource> source) : m_source(std::move(source)) {}

MailDelivery::~MailDelivery() = default;

bool MailDelivery::Done() const
{
    return !m_source || m_source->done();
}

int32_t MailDelivery::Delivered() const
{
    return m_source ? m_source->delivered : 0;
}

void MailDelivery::DeliverFor(int milliseconds)
{
    if (m_source)
        m_source->deliverFor(milliseconds);
}

namespace detail {
namespace {

// The outbox file of a message sent now: named by its time and a random part, or, for a message
// whose Message-ID the sender gave, by that identifier, so that the same message sent again
// replaces its earlier file instead of going out twice.
QString OutboxFileName(const QDir& outbox, const QDateTime& now, const QString& givenMessageId)
{
    QString tail;
    if (givenMessageId.isEmpty()) {
        tail = QUuid::createUuid().toString(QUuid::Id128).left(8);
    } else {
        tail = QString::fromLatin1(
            QCryptographicHash::hash(givenMessageId.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
        const QStringList earlier = outbox.entryList({QStringLiteral("*-") + tail + QStringLiteral(".eml")}, QDir::Files);
        if (!earlier.isEmpty())
            return earlier.first();
    }
    return QStringLiteral("%1-%2.eml").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")), tail);
}

// The address a message goes out from: the user's own address the item names as its sender, as
// the profile spells it, else the profile's first.
QString FromAddress(const Session& session, const ItemData& item)
{
    for (const QString& own : session.addresses)
        if (own.compare(item.senderAddress.trimmed(), Qt::CaseInsensitive) == 0)
            return own;
    return session.addresses.value(0);
}

QDir OutboxFolder(const Session& session)
{
    return QDir(QDir(session.profileDir).filePath(QStringLiteral("outbox")));
}

// Where a message waits while it is sent: written there whole first, it is renamed into the
// outbox only once its Sent Items copy is on the disk. So the outbox never holds a message without
// its copy, and a send a process cut short is finished (or dropped) by the next open.
QDir SendingFolder(const Session& session)
{
    return QDir(QDir(session.profileDir).filePath(QStringLiteral("sending")));
}

// Whether the store's Sent Items hold a sent message with that Message-ID; nullopt when the store
// cannot be read. Read through the folder index: the cost grows with Sent Items, not the store.
std::optional<bool> HoldsSent(StoreData& store, const QString& messageId)
{
    const FolderRec* sent = store.special(olFolderSentMail);
    if (!sent)
        return std::nullopt;
    Statement s = store.prepare(OST_FOLDER_BLOCKS "SELECT 1 FROM messages m WHERE " OST_IN_FOLDER(
        "m") " AND m.sent = 1 AND m.message_id = ? LIMIT 1");
    if (!s)
        return std::nullopt;
    if (s.bind(1, sent->id).bind(2, messageId).step())
        return true;
    if (sqlite3_errcode(store.db) != SQLITE_DONE)
        return std::nullopt;
    return false;
}

// Writes the message whole into the sending folder and onto the disk.
bool StageMessage(const QDir& sending, const QString& name, const QByteArray& rfc822)
{
    QDir().mkpath(sending.path());
    if (const int error = Err::WriteFileDurably(sending.filePath(name), rfc822)) {
        detail::Raise(Err::PathFileAccessError,
                      QStringLiteral("The message could not be written: %1").arg(Err::DescribeFileError(error)));
        return false;
    }
    return true;
}

// Moves a staged message into the outbox: the send itself.
bool ReleaseMessage(const QDir& sending, const QDir& outbox, const QString& name)
{
    const bool there = QDir().mkpath(outbox.path());
    if (there)
        QFile::remove(outbox.filePath(name));  // the same message sent before
    if (!there || !QFile::rename(sending.filePath(name), outbox.filePath(name))) {
        detail::Raise(Err::PathFileAccessError,
                      QStringLiteral("The message could not be moved into the outbox folder %1; it is sent at the next start.")
                          .arg(outbox.path()));
        return false;
    }
    Err::SyncFolder(outbox.path());
    Err::SyncFolder(sending.path());
    return true;
}

// Writes the sent item into Sent Items of store (folder sent) on the disk, apart from any writes
// the session holds.
bool WriteSentCopy(const std::shared_ptr<Session>& session, const std::shared_ptr<ItemData>& item,
                   const std::shared_ptr<StoreData>& store, int64_t sent)
{
    const HeldWritesPaused paused(*session);
    bool placed;
    if (item->id == 0) {
        item->store = store;
        item->folderId = sent;
        placed = session->saveItem(item);
        if (placed) {
            session->forget(store.get(), item->id);
            item->gone = true;  // the sent copy is a new object
        }
    } else {
        placed = session->moveItem(item, store, sent, false) != nullptr;
    }
    return placed && store->syncLog() == StoreData::Synced::Yes;
}

// Reads the bytes of every attachment not yet loaded; false, with the store's error raised, when
// they cannot be read.
bool LoadAttachmentData(ItemData& item)
{
    for (auto& a : item.attachments)
        if (!a->removed && !a->dataLoaded && a->rowId && !item.store->readAttachmentData(*a)) {
            item.store->raiseSqlError(QStringLiteral("The attachments could not be read"));
            return false;
        }
    return true;
}

// The message to compose for the item, sent now from the address from; its Message-ID the one
// the item's outgoing headers give, else empty.
ParsedMessage OutgoingMessage(const Session& session, const ItemData& item, const QString& from,
                              const QDateTime& now)
{
    ParsedMessage message;
    message.subject = item.subject;
    message.sender = {session.userName, from};
    for (const auto& r : item.recipients) {
        const ParsedAddress a{r->name == r->address ? QString() : r->name, r->address};
        (r->type == olCC ? message.cc : r->type == olBCC ? message.bcc : message.to).append(a);
    }
    message.sentOn = now;
    message.body = item.body;
    message.htmlBody = item.htmlBody;
    for (const auto& a : item.attachments)
        if (!a->removed)
            message.attachments.append({a->displayName.isEmpty() ? a->fileName : a->displayName, a->mimeType, a->data,
                                        {}, false});
    message.importance = item.importance;
    message.readReceiptRequested = item.readReceipt;
    for (const auto& [name, value] : item.outgoingHeaders) {
        if (name.compare(QLatin1String("Message-ID"), Qt::CaseInsensitive) == 0)
            message.messageId = value;
        else
            message.extraHeaders.append({name, value});
    }
    return message;
}

QString NewMessageId(const QString& from)
{
    const QString domain = from.contains(u'@') ? from.section(u'@', -1) : QStringLiteral("localhost");
    return QStringLiteral("<%1@%2>").arg(QUuid::createUuid().toString(QUuid::WithoutBraces), domain);
}

// A message of a given identifier that was sent before is not sent again: the item is done with
// (deleted when it was saved). The outcome of the send when it ends here; nullopt when the
// message is to go out.
std::optional<bool> EndIfSentBefore(const std::shared_ptr<Session>& session, const std::shared_ptr<ItemData>& item,
                                    StoreData& store, const QString& messageId)
{
    const std::optional<bool> sentBefore = HoldsSent(store, messageId);
    if (!sentBefore) {
        store.raiseSqlError(QStringLiteral("The Sent Items folder could not be read"));
        return false;
    }
    if (!*sentBefore)
        return std::nullopt;
    if (item->id != 0)
        return session->deleteItem(item, true);
    item->gone = true;
    return true;
}

// The item as the message that went out: its header fields as written, its sender and times.
void MarkSent(ItemData& item, const QByteArray& rfc822, const QString& messageId, const QString& senderName,
              const QString& from, const QDateTime& now)
{
    const qsizetype end = rfc822.indexOf("\r\n\r\n");
    item.headers = end < 0 ? rfc822 : rfc822.left(end + 4);  // with the empty line that closes them
    item.bodiesDirty = true;
    item.messageId = messageId;
    item.senderName = senderName;
    item.senderAddress = from;
    item.sentOn = now;
    item.received = now;
    item.unread = false;
    item.sent = true;
    item.dirty = true;
}

}  // namespace

bool SendItem(const std::shared_ptr<Session>& session, const std::shared_ptr<ItemData>& item)
{
    auto store = session->defaultStore();
    const FolderRec* sent = store ? store->special(olFolderSentMail) : nullptr;
    if (!sent) {
        Raise(Error::ObjectNotFound, QStringLiteral("The Sent Items folder could not be found."));
        return false;
    }
    if (!LoadAttachmentData(*item))
        return false;
    const QDateTime now = Win::Now();
    const QString from = FromAddress(*session, *item);
    ParsedMessage message = OutgoingMessage(*session, *item, from, now);
    const bool idGiven = !message.messageId.isEmpty();
    if (!idGiven)
        message.messageId = NewMessageId(from);
    else if (const std::optional<bool> ended = EndIfSentBefore(session, item, *store, message.messageId))
        return *ended;
    const QByteArray rfc822 = ComposeRfc822(message);
    if (rfc822.isEmpty())
        return false;  // the composer said why it cannot be sent

    // The message whole on the disk, then its copy in Sent Items, then the message in the outbox:
    // a process cut short between them leaves what the next open finishes (finishSends).
    const QDir sending = SendingFolder(*session);
    const QDir outbox = OutboxFolder(*session);
    const QString name = OutboxFileName(outbox, now, idGiven ? message.messageId : QString());
    if (!StageMessage(sending, name, rfc822))
        return false;
    // Refused, the save into Sent Items that comes next fails as a full disk would, and nothing is
    // sent.
    if (RefusedAt("Item::Send", store.get(), QStringLiteral("The message could not be written into Sent Items"))) {
        QFile::remove(sending.filePath(name));
        return false;
    }
    MarkSent(*item, rfc822, message.messageId, session->userName, from, now);
    if (!WriteSentCopy(session, item, store, sent->id)) {
        // A copy whose commit reached the log but not the disk is sent at the next open with it.
        Err::Preserve keep;
        if (HoldsSent(*store, message.messageId) != true)
            QFile::remove(sending.filePath(name));
        return false;
    }
    return ReleaseMessage(sending, outbox, name);
}

void Session::finishSends()
{
    const QDir sending = SendingFolder(*this);
    const std::shared_ptr<StoreData> store = defaultStore();
    if (!store || !sending.exists())
        return;
    const Err::Preserve keep;  // opening the profile is not failed by a send left for later
    for (const QString& name : sending.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString path = sending.filePath(name);
        if (!name.endsWith(QLatin1String(".eml"))) {
            QFile::remove(path);  // a staging write cut short
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString messageId = ParseMessage(file.readAll()).messageId;
        file.close();
        const std::optional<bool> copied = messageId.isEmpty() ? std::optional<bool>(false) : HoldsSent(*store, messageId);
        if (!copied)
            continue;  // decided when the store can be read
        if (*copied)
            ReleaseMessage(sending, OutboxFolder(*this), name);
        else
            QFile::remove(path);  // never sent: its copy was not written
        Err::Clear();
    }
}

}  // namespace detail
}  // namespace Outlook
