#pragma once
#include <QString>
#include <QVariant>

#include "platform/outlook/OutlookTypes.h"

namespace Outlook {
namespace detail {
struct Session;
struct StoreData;
}

// A folder of a store; the store's top folder stands for the store in the namespace's Folders.
// FolderPath is "\\" + the store's name + "\" + each folder name down to this one ("\\" + the
// store's name for a top folder). EntryID stays the same for the life of the folder, also when
// the folder is renamed or deleted into Deleted Items.
class MAPIFolder
{
public:
    MAPIFolder(const std::shared_ptr<detail::Session>& session, const std::shared_ptr<detail::StoreData>& store,
               int64_t id);

    int32_t Class() const { return olFolder; }
    QString TypeName() const { return QStringLiteral("MAPIFolder"); }

    QString Name() const;
    // Renames the folder; renaming a top folder renames its store.
    void SetName(const QString& name);
    QString FolderPath() const;
    QString EntryID() const;
    QString StoreID() const;
    StorePtr GetStore() const;
    // The folder above, or for a top folder the namespace's stand-in: null (no error).
    MAPIFolderPtr Parent() const;
    bool IsTopFolder() const;
    FoldersPtr Folders() const;
    ItemsPtr Items() const;
    int32_t DefaultItemType() const;  // OlItemType
    // "IPM.Note", "IPM.Appointment", ...: the class of the items this folder holds by default.
    QString DefaultMessageClass() const;
    // "IPF.Note", "IPF.Appointment", ...: the folder's container class (for the MAPI helper).
    QString ContainerClass() const;
    UserDefinedPropertiesPtr UserDefinedProperties() const;

    // Deletes the folder with everything in it: into the store's Deleted Items, or for good when it
    // already lies there. Top folders and the default folders cannot be deleted.
    void Delete();

    // New mail: the parsed message stored in this folder, unread, received when its topmost
    // Received header says (else its Date, else now), last in the
    // folder's order, with its raw internet headers, recipients and attachments. Null on failure.
    ItemPtr DeliverMessage(const ParsedMessage& message);

    // Stand-in conveniences.
    bool IsSameAs(const MAPIFolderPtr& other) const;
    std::shared_ptr<detail::StoreData> store() const { return m_store; }
    int64_t id() const { return m_id; }
    bool alive() const;  // raises ObjectNotFound when the folder or its store is gone

private:
    std::shared_ptr<detail::Session> m_session;
    std::shared_ptr<detail::StoreData> m_store;
    int64_t m_id;
};

// The subfolders of a folder, or the namespace's top folders (one per store). Ordered by creation.
class Folders
{
public:
    Folders(const std::shared_ptr<detail::Session>& session, const std::shared_ptr<detail::StoreData>& store,
            int64_t parentId);  // store null: the namespace's top folders

    int32_t Class() const { return olFolders; }
    int32_t Count() const;
    // By 1-based position (an integer) or by name (a text, without regard to case). A missing name
    // or position raises ObjectNotFound / DispatchException and gives null.
    MAPIFolderPtr Item(const QVariant& index) const;
    // Adds a folder; folderType is an OlDefaultFolders kind (6 mail, 9 calendar, 10 contacts,
    // 11 journal, 12 notes, 13 tasks; 3, 4, 5, 16, 23 mail); omitted (-1): the parent's kind.
    // A name in use or empty raises OperationFailed. Top folders cannot be added here.
    MAPIFolderPtr Add(const QString& name, int32_t folderType = -1);
    void Remove(int32_t index);

    // Walking the collection; each returns null past either end.
    MAPIFolderPtr GetFirst();
    MAPIFolderPtr GetNext();
    MAPIFolderPtr GetLast();
    MAPIFolderPtr GetPrevious();

private:
    const std::vector<int64_t>& ids() const;                   // sub folders
    std::vector<std::shared_ptr<detail::StoreData>> stores() const;  // top level
    MAPIFolderPtr at(int32_t position) const;                  // 1-based, null when out of range

    std::shared_ptr<detail::Session> m_session;
    std::shared_ptr<detail::StoreData> m_store;
    int64_t m_parentId;
    int32_t m_cursor = 0;
};

// The fields (user-defined properties) defined on a folder.
class UserDefinedProperty
{
public:
    QString Name() const { return m_name; }
    int32_t Type() const { return m_type; }
    UserDefinedProperty(const QString& name, int32_t type) : m_name(name), m_type(type) {}

private:
    QString m_name;
    int32_t m_type;
};
using UserDefinedPropertyPtr = std::shared_ptr<UserDefinedProperty>;

class UserDefinedProperties
{
public:
    explicit UserDefinedProperties(const MAPIFolderPtr& folder) : m_folder(folder) {}

    int32_t Count() const;
    UserDefinedPropertyPtr Item(const QVariant& index) const;
    // Null (no error) when the folder has no such field.
    UserDefinedPropertyPtr Find(const QString& name) const;
    // Defines a field; a name already defined with the same type gives that field.
    UserDefinedPropertyPtr Add(const QString& name, int32_t type);
    void Remove(int32_t index);

private:
    MAPIFolderPtr m_folder;
};

}  // namespace Outlook
