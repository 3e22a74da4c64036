#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/outlook/OutlookTypes.h"

namespace Outlook {
namespace detail {
struct Session;
struct DeliverySource;
}

// A delivery of a mail file taken a slice at a time (NameSpace::StartDelivery), so that its
// caller can let events run between slices. The file is read when the delivery starts; each
// DeliverFor puts the next messages into the folder. Each failure is raised at its step: a file
// that cannot be read at the start, a message that cannot be stored in the slice that meets it,
// and the files of a folder that could not be read in the slice that ends the delivery.
class MailDelivery
{
public:
    MailDelivery();  // one with nothing to deliver
    explicit MailDelivery(std::unique_ptr<detail::DeliverySource> source);
    ~MailDelivery();
    MailDelivery(const MailDelivery&) = delete;
    MailDelivery& operator=(const MailDelivery&) = delete;

    bool Done() const;
    // The messages delivered so far.
    int32_t Delivered() const;
    // Delivers for about that long (one message at least), storing the messages some dozens to a
    // write: a failure ends the call, and a write that fails stores none of its messages.
    void DeliverFor(int milliseconds);

private:
    std::unique_ptr<detail::DeliverySource> m_source;
};

// The "MAPI" namespace: the profile's stores, their top folders and lookups by identifier.
class NameSpace
{
public:
    NameSpace(const std::shared_ptr<detail::Session>& session, const std::shared_ptr<bool>& connected);

    int32_t Class() const { return olNamespace; }
    QString Type() const { return QStringLiteral("MAPI"); }
    Application* GetApplication() const;  // the profile's running reference
    NameSpacePtr Session() const;

    // The top folder of every store, in the profile's order (the default store first).
    FoldersPtr Folders() const;
    StoresPtr Stores() const;
    StorePtr DefaultStore() const;

    // A default folder of the default store (OlDefaultFolders). Unknown numbers and folders the
    // store lacks raise ObjectNotFound.
    MAPIFolderPtr GetDefaultFolder(int32_t folderType) const;

    // The item or folder with that EntryID in any open store; storeID, when given, must name the
    // store that holds it. An item moved since its EntryID was read is not found (a move gives
    // the item a new EntryID).
    ItemPtr GetItemFromID(const QString& entryID, const QString& storeID = {}) const;
    MAPIFolderPtr GetFolderFromID(const QString& entryID, const QString& storeID = {}) const;
    // Advances whenever a folder is added, moved, renamed or removed, or a store added, removed or
    // closed: a folder found by walking the folders is still the one a walk finds while it stays
    // the same. 0 (with no error) once the namespace is no longer connected.
    uint64_t FolderTreeStamp() const;

    // Asks the user for a folder; null when cancelled. Tests and the stand-in client answer it
    // through SetPickFolderHandler; without a handler a small folder dialog is shown.
    MAPIFolderPtr PickFolder() const;
    void SetPickFolderHandler(std::function<MAPIFolderPtr()> handler);

    // Opens the store file at path (relative paths are taken in the profile's folder), creating it
    // when missing with a top folder named displayName (default "Personal Folders") and a Deleted
    // Items folder. A file already open is left as it is. A file that is not a store (or is
    // damaged) raises OperationFailed and is not touched. The store stays in the profile.
    void AddStore(const QString& path, const QString& displayName = {});
    // Why each store the profile names did not open (a file damaged or missing), one sentence each;
    // such a store stays named in the profile until it is removed or the profile is saved.
    QStringList StoresNotOpened() const;
    // Closes the store whose top folder is given and drops it from the profile; the file stays.
    // The default store cannot be removed.
    void RemoveStore(const MAPIFolderPtr& topFolder);

    QString CurrentProfileName() const;
    // The user: name and first address (a resolved recipient).
    RecipientPtr CurrentUser() const;
    // The user's own addresses, as the profile keeps them.
    QStringList AccountAddresses() const;
    void SetCurrentUser(const QString& name, const QStringList& addresses);

    // New mail: the message file at path (.eml, mbox or Maildir folder) delivered into folder
    // (null: the Inbox) in steps. Every message that can be read is delivered; files of a folder
    // that could not be read are then named in the current error.
    std::unique_ptr<MailDelivery> StartDelivery(const QString& path, const MAPIFolderPtr& folder = {});

    // Holds the writes to the stores from here to WriteHeld (calls nest: the outermost writes) in
    // one transaction a store, so that many small writes (moves and saves) cost one commit. Every
    // write and read while holding sees the writes held. WriteHeld is false, with the error set,
    // when a store could not write what it held: that store's file and every object of it are
    // then as before HoldWrites, and no event was raised for what it held.
    void HoldWrites();
    bool WriteHeld();
    // Puts onto the disk what every store has written so far, which a power cut could otherwise
    // take back: for a record kept elsewhere of what the stores hold. False, with the error set,
    // when the disk did not confirm a store's writes; that store then takes no more writes until
    // it is opened again.
    bool SyncStores();

    // Failure injection for tests: the next `times` operations of that kind (-1: all of them
    // until cleared) fail with the given error and change nothing.
    void InjectFailure(FailOp op, int32_t number, const QString& description = {}, int32_t times = 1);
    void ClearInjectedFailures();

    std::shared_ptr<detail::Session> session() const { return m_session; }

private:
    bool guard() const;
    std::shared_ptr<detail::Session> m_session;
    std::shared_ptr<bool> m_connected;
};

}  // namespace Outlook
