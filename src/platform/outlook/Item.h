#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "platform/outlook/OutlookTypes.h"

namespace Outlook {
namespace detail {
struct Session;
struct StoreData;
struct ItemData;
struct RecipientData;
struct AttachmentData;
struct UserPropertyData;
}

// An item of a folder: a mail item or any other kind, told apart by TypeName() ("MailItem",
// "ReportItem", "MeetingItem", "PostItem", "ContactItem", "AppointmentItem", "TaskItem",
// "NoteItem", "JournalItem", "DistListItem", "TaskRequestItem") and Class(), both taken from the
// message class ("IPM.Note", "REPORT.IPM.Note.NDR", "IPM.Schedule.Meeting.Request", ...).
//
// All references to one stored item share one object, so a change made through one is seen
// through the others. Property changes are kept in memory until Save (Move within the item's
// store and Send save first, Move to another store carries them along, and Copy and CopyTo carry
// them into the copy, leaving them unsaved on the item); UnRead is the exception and is written
// at once, as the read flag of a store is.
//
// Move gives the item a new EntryID (the moved item is a new message of the target folder, last in
// its arrival order) and returns it; the moved-from object, like a deleted one, is then gone: its
// members raise ItemMovedOrDeleted and return neutral values. Copy makes a new item in the same
// folder. Delete moves the item to the Deleted Items of its store, or deletes it for good when it
// lies there already.
class Item
{
public:
    Item(const std::shared_ptr<detail::Session>& session, const std::shared_ptr<detail::ItemData>& data);
    ~Item();

    int32_t Class() const;          // OlObjectClass: olMail, olReport, ...
    QString TypeName() const;       // "MailItem", "ReportItem", ...
    QString MessageClass() const;
    void SetMessageClass(const QString& messageClass);
    QString EntryID() const;        // empty while the item was never saved
    MAPIFolderPtr Parent() const;   // the folder; for an unsaved item the folder it will be saved in
    bool Saved() const;             // no unsaved change
    bool Sent() const;

    QString Subject() const;
    void SetSubject(const QString& value);
    QString Body() const;
    void SetBody(const QString& value);
    QString HTMLBody() const;
    void SetHTMLBody(const QString& value);
    QString SenderName() const;
    void SetSenderName(const QString& value);
    QString SenderEmailAddress() const;
    void SetSenderEmailAddress(const QString& value);

    RecipientsPtr Recipients();
    // The display names of the recipients of that type, joined by "; ". Setting replaces those
    // recipients by the ";"-separated list ("Name <address>" or an address each).
    QString To() const;
    void SetTo(const QString& value);
    QString CC() const;
    void SetCC(const QString& value);
    QString BCC() const;
    void SetBCC(const QString& value);

    QDateTime ReceivedTime() const;
    void SetReceivedTime(const QDateTime& value);
    QDateTime SentOn() const;
    void SetSentOn(const QDateTime& value);
    QDateTime CreationTime() const;
    QDateTime LastModificationTime() const;
    bool UnRead() const;
    void SetUnRead(bool value);
    int32_t Importance() const;  // OlImportance 0, 1, 2
    void SetImportance(int32_t value);
    int32_t FlagStatus() const;  // OlFlagStatus
    void SetFlagStatus(int32_t value);
    bool ReadReceiptRequested() const;
    void SetReadReceiptRequested(bool value);
    int32_t Size() const;  // bytes: texts, headers and attachments
    // Bytes of memory the item holds with what of it has been read (every handle shares them).
    int64_t MemoryHeld() const;

    // The message's raw internet headers as received (the transport-header property).
    QByteArray InternetHeaders() const;
    void SetInternetHeaders(const QByteArray& value);
    QString InternetMessageID() const;
    void SetInternetMessageID(const QString& value);

    // Task and contact fields the callers read.
    QDateTime DateCompleted() const;
    void SetDateCompleted(const QDateTime& value);
    QString Email1Address() const;
    void SetEmail1Address(const QString& value);
    QString Email2Address() const;
    void SetEmail2Address(const QString& value);
    QString Email3Address() const;
    void SetEmail3Address(const QString& value);

    AttachmentsPtr Attachments();
    UserPropertiesPtr UserProperties();

    ItemPtr Move(const MAPIFolderPtr& folder);
    ItemPtr Copy();
    // A copy of the item written into folder (any store's), the item itself left where it is;
    // null when the copy could not be written.
    ItemPtr CopyTo(const MAPIFolderPtr& folder);
    // A new, unsaved item for folder (any store's) that holds what the item holds now, its unsaved
    // changes included; its Save writes it into folder in one transaction. The item itself is
    // neither saved nor changed, so its pending changes reach the store only with its own save or
    // move.
    ItemPtr PrepareCopy(const MAPIFolderPtr& folder);
    void Delete();
    void Save();
    void Close(int32_t saveMode);  // OlInspectorClose: olSave saves, olDiscard drops unsaved changes
    ItemPtr Forward();             // "FW: " + subject, the body and attachments; no recipients
    ItemPtr Reply();               // "RE: " + subject, to the sender
    ItemPtr ReplyAll();            // as Reply, plus the other recipients but the user's own addresses
    // Sends the item: it is stored in Sent Items (sent now, read, from the profile's user: from the
    // own address SenderEmailAddress names, in the profile's spelling, else the first) and
    // written as an RFC 822 file to the profile's outbox folder; nothing leaves the machine.
    // Needs at least one recipient, each with an address. The sent object is then gone. The
    // outbox holds a message only once its Sent Items copy is on the disk; a send a process cut
    // short is finished or dropped when the profile is next opened. A "Message-ID" set with
    // SetInternetHeader is the message's identifier: a message with that identifier that the
    // Sent Items of the default store hold is not sent again (Send succeeds and writes nothing).
    void Send();
    // A header the message carries when it is sent ("Auto-Submitted", "auto-replied"); held by
    // the object until Send, not stored. A name that is not a header field name, or a value with
    // a line break, raises InvalidParameter.
    void SetInternetHeader(const QString& name, const QString& value);
    // Asks the client to show the item (Application::ItemDisplayed).
    void Display(bool modal = false);

    // Internal.
    const std::shared_ptr<detail::ItemData>& data() const { return m_data; }
    bool alive() const;  // raises ItemMovedOrDeleted when gone
    // Permanent deletion, as the MAPI helper does it (no Deleted Items).
    bool DeleteForGood();

private:
    bool load() const;
    bool loadBodies() const;
    bool loadRecipients() const;
    bool loadAttachments() const;
    bool loadUserProperties() const;
    // The folder an item is placed in: raises ObjectRequired when there is none.
    static bool usableTarget(const MAPIFolderPtr& folder);
    void touch();
    QString recipientNames(int32_t type) const;
    void setRecipients(int32_t type, const QString& list);
    ItemPtr makeResponse(const QString& prefix, int kind);

    std::shared_ptr<detail::Session> m_session;
    std::shared_ptr<detail::ItemData> m_data;
};

// The recipients of an item.
class Recipients
{
public:
    explicit Recipients(const ItemPtr& item) : m_item(item) {}

    int32_t Class() const { return olRecipients; }
    int32_t Count() const;
    RecipientPtr Item(int32_t index) const;  // 1-based
    // Adds a recipient of type To from "Name <address>", "address" or a bare name (unresolved
    // until it is given an address).
    RecipientPtr Add(const QString& name);
    void Remove(int32_t index);
    bool ResolveAll();  // true when every recipient has an address

private:
    ItemPtr m_item;
};

class Recipient
{
public:
    Recipient(const ItemPtr& item, const std::shared_ptr<detail::RecipientData>& data) : m_item(item), m_data(data) {}

    int32_t Class() const { return olRecipient; }
    QString Name() const;
    QString Address() const;
    int32_t Type() const;  // OlMailRecipientType
    void SetType(int32_t type);
    bool Resolved() const;
    // Takes an address from the name when the name holds one; true when the recipient has one.
    bool Resolve();

private:
    bool alive() const;
    ItemPtr m_item;  // null for the profile's current user
    std::shared_ptr<detail::RecipientData> m_data;
    friend class NameSpace;
};

class Attachments
{
public:
    explicit Attachments(const ItemPtr& item) : m_item(item) {}

    int32_t Class() const { return olAttachments; }
    int32_t Count() const;
    AttachmentPtr Item(int32_t index) const;  // 1-based
    // Attaches a copy of the file at source. The new attachment always comes last (position only
    // places it in a rich-text body, which items here do not have). displayName defaults to the
    // file's name.
    AttachmentPtr Add(const QString& source, int32_t type = olByValue, int32_t position = 0,
                      const QString& displayName = {});
    // Attaches data directly (delivery, tests).
    AttachmentPtr AddData(const QString& fileName, const QByteArray& data, const QString& mimeType = {});
    void Remove(int32_t index);

private:
    ItemPtr m_item;
};

class Attachment
{
public:
    Attachment(const ItemPtr& item, const std::shared_ptr<detail::AttachmentData>& data) : m_item(item), m_data(data) {}

    int32_t Class() const { return olAttachment; }
    QString FileName() const;
    QString DisplayName() const;
    void SetDisplayName(const QString& value);
    int32_t Index() const;  // 1-based position
    int32_t Size() const;
    int32_t Type() const { return olByValue; }
    QString MimeType() const;
    QByteArray Data() const;
    // Writes the attachment's content to path (replacing a file there).
    void SaveAsFile(const QString& path) const;
    void Delete();

private:
    bool alive() const;
    // Loads the content from the store when it is not held yet; raises when it cannot be read.
    bool loaded() const;
    ItemPtr m_item;
    std::shared_ptr<detail::AttachmentData> m_data;
};

// User properties of an item: text (olText), number (olNumber), date (olDateTime) and yes/no
// (olYesNo), kept with the item when it is saved.
class UserProperties
{
public:
    explicit UserProperties(const ItemPtr& item) : m_item(item) {}

    int32_t Class() const { return olUserProperties; }
    int32_t Count() const;
    // By 1-based position or by name (without regard to case); missing raises ObjectNotFound.
    UserPropertyPtr Item(const QVariant& index) const;
    // Adds a property; a property of that name and type already there is returned as it is, one
    // of another type raises OperationFailed. A new property holds "", 0, no date or false.
    UserPropertyPtr Add(const QString& name, int32_t type, bool addToFolderFields = true,
                        int32_t displayFormat = 0);
    // Null (no error) when the item has no such property.
    UserPropertyPtr Find(const QString& name, bool custom = true) const;
    void Remove(int32_t index);

private:
    ItemPtr m_item;
};

class UserProperty
{
public:
    UserProperty(const ItemPtr& item, const std::shared_ptr<detail::UserPropertyData>& data) : m_item(item), m_data(data) {}

    int32_t Class() const { return olUserProperty; }
    QString Name() const;
    int32_t Type() const;
    // QString, double, QDateTime (invalid for none) or bool, by the property's type.
    QVariant Value() const;
    // Converts to the property's type; a value that does not convert raises Err::TypeMismatch.
    void SetValue(const QVariant& value);
    void Delete();

private:
    bool alive() const;
    ItemPtr m_item;
    std::shared_ptr<detail::UserPropertyData> m_data;
};

}  // namespace Outlook
