#pragma once
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>

// Shared declarations of the mail client's object model: the numeric codes callers pass and
// compare, the error numbers the model raises, and the handle types it hands out.
//
// Every object the model returns is a cheap handle held by std::shared_ptr. A handle stays safe
// to use after what it stands for has gone (an item moved or deleted, a folder deleted, a store
// removed): its members then set the current error (Err::Raise) and return a neutral value.
// No member throws.
namespace Outlook {

namespace detail {
// The ids of a folder's messages in their order. A deque, so that mail leaving the front of a
// large folder (the oldest first, as the queue files it) costs no shift of the whole list.
using MessageIds = std::deque<int64_t>;
}  // namespace detail

// Default folders of the default store (NameSpace::GetDefaultFolder).
enum OlDefaultFolders : int32_t {
    olFolderDeletedItems = 3,
    olFolderOutbox = 4,
    olFolderSentMail = 5,
    olFolderInbox = 6,
    olFolderCalendar = 9,
    olFolderContacts = 10,
    olFolderJournal = 11,
    olFolderNotes = 12,
    olFolderTasks = 13,
    olFolderDrafts = 16,
    olPublicFoldersAllPublicFolders = 18,
    olFolderJunk = 23,
};

// Item types: what a folder holds (MAPIFolder::DefaultItemType) and what CreateItem makes.
enum OlItemType : int32_t {
    olMailItem = 0,
    olAppointmentItem = 1,
    olContactItem = 2,
    olTaskItem = 3,
    olJournalItem = 4,
    olNoteItem = 5,
    olPostItem = 6,
    olDistributionListItem = 7,
};

// Object classes (Class of every object; items are told apart by it and by their type name).
enum OlObjectClass : int32_t {
    olApplication = 0,
    olNamespace = 1,
    olFolder = 2,
    olRecipient = 4,
    olAttachment = 5,
    olAttachments = 18,
    olFolders = 15,
    olItems = 16,
    olRecipients = 17,
    olExplorer = 34,
    olSelection = 74,
    olUserProperty = 39,
    olUserProperties = 38,
    olAppointment = 26,
    olContact = 40,
    olDistributionList = 69,
    olJournal = 42,
    olMail = 43,
    olNote = 44,
    olPost = 45,
    olReport = 46,
    olTask = 48,
    olTaskRequest = 49,
    olMeetingRequest = 53,
    olStore = 79,
    olStores = 80,
};

enum OlImportance : int32_t {
    olImportanceLow = 0,
    olImportanceNormal = 1,
    olImportanceHigh = 2,
};

enum OlFlagStatus : int32_t {
    olNoFlag = 0,
    olFlagComplete = 1,
    olFlagMarked = 2,
};

enum OlMailRecipientType : int32_t {
    olOriginator = 0,
    olTo = 1,
    olCC = 2,
    olBCC = 3,
};

// Types of user properties and folder fields.
enum OlUserPropertyType : int32_t {
    olText = 1,
    olNumber = 3,
    olDateTime = 5,
    olYesNo = 6,
};

enum OlAttachmentType : int32_t {
    olByValue = 1,
};

enum OlInspectorClose : int32_t {
    olSave = 0,
    olDiscard = 1,
    olPromptForSave = 2,
};

// Error numbers the model raises. Those of the client keep the client's values.
namespace Error {
constexpr int32_t NotConnected = 462;                     // the application reference is dead
constexpr int32_t CannotCreateObject = 429;               // no running client to attach to
constexpr int32_t OperationFailed = -2147467259;          // 0x80004005
constexpr int32_t InvalidParameter = -2147024809;         // 0x80070057
constexpr int32_t ObjectNotFound = -2147221233;           // 0x8004010F: no such folder or item
constexpr int32_t ItemMovedOrDeleted = -2147221238;       // 0x8004010A: the handle's item is gone
constexpr int32_t DispatchException = -2147352567;        // 0x80020009: bad index, unparsable filter
constexpr int32_t NotSupported = -2147352573;             // 0x80020003: member not found
}  // namespace Error

class Application;
class NameSpace;
class Stores;
class Store;
class Folders;
class MAPIFolder;
class Items;
class Item;
class Recipients;
class Recipient;
class Attachments;
class Attachment;
class UserProperties;
class UserProperty;
class UserDefinedProperties;
class Explorer;
class Explorers;
class Selection;
class CommandBar;
struct ParsedMessage;

// A folder of a store. Kept under both names the callers use.
using Folder = MAPIFolder;
// Items of every kind share one class; TypeName() and Class() tell them apart.
using MailItem = Item;

using ApplicationPtr = std::shared_ptr<Application>;
using NameSpacePtr = std::shared_ptr<NameSpace>;
using StoresPtr = std::shared_ptr<Stores>;
using StorePtr = std::shared_ptr<Store>;
using FoldersPtr = std::shared_ptr<Folders>;
using MAPIFolderPtr = std::shared_ptr<MAPIFolder>;
using FolderPtr = MAPIFolderPtr;
using ItemsPtr = std::shared_ptr<Items>;
using ItemPtr = std::shared_ptr<Item>;
using MailItemPtr = ItemPtr;
using RecipientsPtr = std::shared_ptr<Recipients>;
using RecipientPtr = std::shared_ptr<Recipient>;
using AttachmentsPtr = std::shared_ptr<Attachments>;
using AttachmentPtr = std::shared_ptr<Attachment>;
using UserPropertiesPtr = std::shared_ptr<UserProperties>;
using UserPropertyPtr = std::shared_ptr<UserProperty>;
using UserDefinedPropertiesPtr = std::shared_ptr<UserDefinedProperties>;
using ExplorerPtr = std::shared_ptr<Explorer>;
using ExplorersPtr = std::shared_ptr<Explorers>;
using SelectionPtr = std::shared_ptr<Selection>;
using CommandBarPtr = std::shared_ptr<CommandBar>;

// The text user property a copy carries: the EntryID of the message it was copied from. The store
// keeps it indexed, so that Items::Find and Items::Restrict of "[OstCopyOf] = ..." cost the same
// however large the folder.
inline constexpr char kCopyOfProperty[] = "OstCopyOf";

// Operations whose failure tests can inject (NameSpace::InjectFailure).
enum class FailOp {
    Move,
    Copy,
    Save,
    Delete,
};

}  // namespace Outlook
