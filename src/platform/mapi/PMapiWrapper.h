#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>

#include "platform/outlook/OutlookTypes.h"

// The MAPI property helper ("PMapi.PMapiWrapper"): reads MAPI properties of the mail client's
// items and folders, and a few things of the session, over the same stores as the object model.
//
// Each user makes its own instance, calls Initialize at once and Uninitialize before releasing it;
// a call made outside that window fails with MapiErr::NotInitialized. Nothing throws: a failing
// call sets the current error (Err::Raise) and returns an empty value (invalid QVariant, empty
// text, 0), which callers take as an absent value.
//
// Property tags are 32-bit: the property identifier in the high word, its type in the low word
// (0x001E and 0x001F text, 0x0003 32-bit integer, 0x000B flag, 0x0040 time, 0x0102 binary). A tag
// whose identifier is known but whose type differs is not found, as MAPI answers it.
namespace MapiTag {
constexpr int32_t PR_IMPORTANCE = 0x00170003;
constexpr int32_t PR_MESSAGE_CLASS = 0x001A001E;
constexpr int32_t PR_SUBJECT = 0x0037001E;
constexpr int32_t PR_CLIENT_SUBMIT_TIME = 0x00390040;
constexpr int32_t PR_TRANSPORT_MESSAGE_HEADERS = 0x007D001E;
constexpr int32_t PR_SENDER_NAME = 0x0C1A001E;
constexpr int32_t PR_SENDER_EMAIL_ADDRESS = 0x0C1F001E;
constexpr int32_t PR_DISPLAY_BCC = 0x0E02001E;
constexpr int32_t PR_DISPLAY_CC = 0x0E03001E;
constexpr int32_t PR_DISPLAY_TO = 0x0E04001E;
constexpr int32_t PR_MESSAGE_DELIVERY_TIME = 0x0E060040;
constexpr int32_t PR_MESSAGE_SIZE = 0x0E080003;
constexpr int32_t PR_STORE_ENTRYID = 0x0FFB0102;
constexpr int32_t PR_ENTRYID = 0x0FFF0102;
constexpr int32_t PR_BODY = 0x1000001E;
constexpr int32_t PR_RTF_COMPRESSED = 0x10090102;
constexpr int32_t PR_BODY_HTML = 0x1013001E;
constexpr int32_t PR_INTERNET_MESSAGE_ID = 0x1035001E;
constexpr int32_t PR_DISPLAY_NAME = 0x3001001E;
constexpr int32_t PR_CONTENT_COUNT = 0x36020003;
constexpr int32_t PR_CONTENT_UNREAD = 0x36030003;
constexpr int32_t PR_SUBFOLDERS = 0x360A000B;
constexpr int32_t PR_CONTAINER_CLASS = 0x3613001E;
}  // namespace MapiTag

// Error numbers of the helper (MAPI's own values).
namespace MapiErr {
constexpr int32_t NotFound = -2147221233;        // 0x8004010F: no such property on this object
constexpr int32_t NotInitialized = -2147220985;  // 0x80040605: Initialize was not called
constexpr int32_t InvalidParameter = -2147024809;  // 0x80070057: no object, or not of the right kind
}  // namespace MapiErr

// One folder of the table that GetFolderTree fills: the four columns of a row.
struct FolderTreeRow
{
    QString Name;            // column 0: the folder's name
    QString ContainerClass;  // column 1: "IPF.Note", "IPF.Appointment", ...
    QString ParentPath;      // column 2: the parent's path below the given folder, "" or "\A\B"
    int32_t ParentIndex = -1;  // column 3: the parent's row, negative for a direct child

    // A column by number (0 to 3), as the table's callers index it; invalid past 3.
    QVariant Column(int column) const;
};
using FolderTreeTable = QList<FolderTreeRow>;

class PMapiWrapper
{
public:
    static constexpr const char* ProgID = "PMapi.PMapiWrapper";

    PMapiWrapper() = default;
    PMapiWrapper(const PMapiWrapper&) = delete;
    PMapiWrapper& operator=(const PMapiWrapper&) = delete;

    void Initialize();
    void Uninitialize();
    bool IsInitialized() const { return m_initialized; }

    // One property of an item or a folder: text for the text tags, the EntryID text for
    // PR_ENTRYID (and the StoreID for PR_STORE_ENTRYID), a 32-bit integer for PR_CONTENT_COUNT
    // (a folder's item count), PR_CONTENT_UNREAD, PR_IMPORTANCE and PR_MESSAGE_SIZE, a flag for
    // PR_SUBFOLDERS and QDateTime for the times. PR_DISPLAY_NAME is a folder's name, or an item's
    // subject (a contact's subject is its display name). PR_TRANSPORT_MESSAGE_HEADERS is the raw
    // header block kept with the message (empty text for an item that never travelled).
    QVariant GetOneProp(const Outlook::ItemPtr& item, int32_t tag);
    QVariant GetOneProp(const Outlook::MAPIFolderPtr& folder, int32_t tag);
    // The text of a text property (PR_BODY, PR_TRANSPORT_MESSAGE_HEADERS, ...).
    QString GetOnePropString(const Outlook::ItemPtr& item, int32_t tag);

    // The body as plain text, as it is read from the message's rich-text body (tag must be
    // PR_RTF_COMPRESSED). An HTML message's body is converted to text in which every link keeps
    // its address: the link's text followed by " <" + address + ">" (the address alone when the
    // text already shows it). A plain message gives its plain body; no body gives the empty text.
    QString GetRTFBodyText(const Outlook::ItemPtr& item, int32_t tag = MapiTag::PR_RTF_COMPRESSED);

    // The item's recipients (To, CC and BCC in their order), each "display name <address>" (the
    // address stands for a missing name; angle brackets inside a name become parentheses, so the
    // first "<" of an entry always opens the address), from index 0; entries is replaced. Returns
    // the count.
    int32_t GetRecipientAddresses(const Outlook::ItemPtr& item, const Outlook::NameSpacePtr& nameSpace,
                                  QStringList& entries);
    // The sender's e-mail address (empty text when the item has none).
    QString GetSenderAddress(const Outlook::ItemPtr& item, const Outlook::NameSpacePtr& nameSpace);
    // A contact's three e-mail addresses: the ones that are not blank from index 0, the rest
    // empty; addresses is replaced by three entries. Returns the number of addresses found.
    int32_t GetContactAddresses(const Outlook::ItemPtr& contact, QStringList& addresses);
    // The profile's name.
    QString GetSessionProfileName(const Outlook::NameSpacePtr& nameSpace);
    // The profile's name through a helper made for this one question: its failure is raised, not
    // a failure of putting the helper away.
    static QString SessionProfileName(const Outlook::NameSpacePtr& nameSpace);
    // The user's own addresses as the profile keeps them: the "addresses" list of the profile's
    // profile.json (NameSpace::SetCurrentUser writes it; the first is the user's main address).
    // addresses is replaced, from index 0; empty when the profile lists none.
    void GetMyAddresses(const Outlook::NameSpacePtr& nameSpace, QStringList& addresses);

    // Deletes the message for good (not into Deleted Items). parentFolder must be the folder the
    // message lies in. "SUCCESS", or a text that says why it was not deleted; the current error
    // is also set then.
    QString DeleteMAPIMessage(const Outlook::ItemPtr& item, const Outlook::MAPIFolderPtr& parentFolder);

    // Every folder below folder, parents before their children, siblings in the client's order.
    // Replaces table when there is at least one such folder; leaves it as the caller prepared it
    // when there is none or the call fails.
    void GetFolderTree(const Outlook::MAPIFolderPtr& folder, FolderTreeTable& table);

private:
    bool ready();
    // The start of a call on an object: true when the helper is initialised and the object was
    // given (the current error is cleared then); otherwise the error is raised and false returned.
    bool readyFor(bool given, const char* what);

    bool m_initialized = false;
};

// The plain text of an HTML body in which each link keeps its address (see GetRTFBodyText).
QString HtmlToTextWithLinks(const QString& html);
