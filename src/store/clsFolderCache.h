#pragma once
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

#include "platform/jet/Catalog.h"
#include "platform/jet/Connection.h"
#include "platform/jet/Recordset.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/OutlookTypes.h"

// The cache of the mail client's folders: one row per folder of every store in the table
// FolderCache of the rules database file, kept over a connection of its own, and the lookups
// that turn a folder path or a folder name into a folder.
//
// Folder paths are "\\" + the store's name, then "\" and each folder name, as the client's
// FolderPath gives them. Path and name lookups see only what the last build put in the table
// (FindFolder, FindFolderFuzzy); OpenMappedFolder and the creation members walk the client
// directly. The default store's root path and identifier, which narrow name lookups, are learnt
// by each build and are empty before the first one.
//
// Every text reaches the cache's SQL as a bound value, never as text. The connection can be closed
// (CloseDatabase) so that the rules database can compact the file; the next query reopens it.
//
// No member passes a failure on to its caller: lookups end in a folder or none, queries in a
// record set or none, and the caller's own pending error is left as it was.
class clsFolderCache : public QObject
{
    Q_OBJECT

public:
    static constexpr int32_t kIconDefaultStore = 56;
    static constexpr int32_t kIconOtherStore = 57;

    explicit clsFolderCache(QObject* parent = nullptr);
    ~clsFolderCache() override;  // closes the connection, ends the MAPI helper

    // Number of rows; 0 when the table cannot be read.
    int32_t CachedFolderCount();
    // The default store's identifier, learnt by the last build (empty before the first).
    QString DefaultStoreID() const { return m_defaultStoreID; }
    // The default store's root path ("\\" + its name), learnt by the last build.
    QString DefaultStoreRootPath() const { return m_defaultRootPath; }

    // The status text "Analysing folders: n" during a build, shown in StatusTextBox (any object
    // with a "text" property, usually a QLabel) while ShowStatus is on.
    bool ShowStatus() const { return m_showStatus; }
    void setShowStatus(bool on) { m_showStatus = on; }
    QObject* StatusTextBox() const { return m_statusBox; }
    void setStatusTextBox(QObject* control) { m_statusBox = control; }

    // Opens the database file over the cache's own connection, creating the file (when blnCreate)
    // and the table FolderCache when missing. False when the same file is open already (it stays
    // open), when the file is missing and blnCreate is false, or when opening failed (logged).
    bool OpenDatabase(const QString& sDatabase, bool blnCreate = false);
    // Closes the connection (no compaction); a later query reopens it.
    void CloseDatabase();
    // Creates the file named by the last OpenDatabase, with the table. OpenDatabase calls it.
    void CreateDatabase(const QString& sDatabase);
    // Closes when open, then opens the same file again; stays closed when that fails.
    void ReopenDatabase();
    bool IsOpen() const { return m_open; }
    QString DatabaseFile() const { return m_databaseFile; }

    // Always false (the folder tree asks it).
    bool IsMonitoredFolder(const QString& sFolderPath) const;
    // Number of rows whose Parent is lFolderID; 0 when the query fails.
    int32_t SubfolderCount(int32_t lFolderID);

    // Empties the table and fills it again from every store of the client (store rows before
    // their folders); oNameSpace supplies the default folders. Public-folder stores are skipped
    // unless the option "Exchange"/"Enable Public Folder Cache" is on.
    void BuildFolderCache(const Outlook::NameSpacePtr& oNameSpace);

    // Asks for a name and creates a folder of that name under the folder at sParentFolderPath,
    // adds its row (or rebuilds the table when the parent has no single row) and raises
    // FoldersChanged. A name no path could open is refused with a message saying why, and asked
    // for again. The new folder's path, or the empty text (cancelled, or it failed).
    QString NewFolder(const QString& sParentFolderPath);
    // Why no folder of that name can be made under the folder at parentPath (a blank name, one
    // holding "\", one whose path is longer than the cache's paths); empty when it can.
    static QString NewFolderNameProblem(const QString& parentPath, const QString& name);
    // The longest folder path the cache holds.
    static constexpr int kMaxPathLength = 255;

    // The last identity value generated on the cache's connection; -1 when the query fails.
    int32_t GetLastID();
    // The rows of a query on the cache's connection (exact RecordCount), or null (logged). Values,
    // when given, are bound to the statement's ? placeholders in order.
    Jet::RecordsetPtr GetRS(const QString& sSQL, const QVariantList& values = {});
    // Rows for the folder tree: those whose Name contains sFilter (taken literally), of the
    // default store unless bAllMailboxes, ordered by Parent then Name.
    Jet::RecordsetPtr GetTreeviewRS(const QString& sFilter = {}, bool bAllMailboxes = false);
    // The Path of the row with that ID, or the empty text.
    QString GetPathByID(int32_t lID);
    // True when some row bears exactly that name (without regard to case).
    bool FolderExists(const QString& folderName);

    // A folder by path ("\\Store\A\B", opened when the cache holds that path) or by bare name
    // (the one cached folder of that name, narrowed to the default store when several bear it).
    Outlook::MAPIFolderPtr FindFolder(const QString& folderName);
    // The one folder of the default store whose name is the text, or else contains it (the text
    // is taken literally, without regard to case).
    Outlook::MAPIFolderPtr FindFolderFuzzy(const QString& folderName);
    // The folder at a path, walking the client's folders (leading and trailing "\" ignored).
    Outlook::MAPIFolderPtr OpenMappedFolder(const QString& folderName);
    // A new mail folder in ParentFolder, or in the default store's top folder when none is given.
    // The cache does not learn of it until the next build.
    Outlook::MAPIFolderPtr CreateFolder(const QString& folderName,
                                        const Outlook::MAPIFolderPtr& ParentFolder = {});
    // The folder at FolderPath, creating every missing level below the store's top folder as a
    // folder for items of ItemType (OlItemType: 1 calendar, 2 and 7 contacts, 3 tasks, 4 journal,
    // 5 notes, anything else mail). Stores are never created.
    Outlook::MAPIFolderPtr CreateMappedFolder(const QString& FolderPath, int32_t ItemType = Outlook::olMailItem);
    // The client's junk folder of the default store; sStoreID is not used.
    Outlook::MAPIFolderPtr GetJunkFolder(const QString& sStoreID = {});

    // The mail client the cache walks: the program's (gOutlook) until a reference that stopped
    // answering made the cache take the running client's.
    Outlook::Application* client() const;

signals:
    // A folder was created by NewFolder and the table updated.
    void FoldersChanged();

private:
    int32_t RunCommand(const QString& sql, const QVariantList& values = {});
    // The one number a COUNT query gives; 0 on failure.
    int32_t CountRows(const QString& sql, const QVariantList& values = {});
    void CreateFolderCacheTable();
    Jet::Table FolderCacheTable(const Jet::Table* existing = nullptr);
    static bool ColumnExists(const Jet::Table* table, const QString& name);
    void EnsureIndexes();
    void AddFolderRecord(const QString& name, const QString& parentPath, const QString& storeID, int32_t id,
                         int32_t parent, int32_t icon);
    void InsertRow(int32_t id, int32_t parent, const QString& name, int32_t icon, const QString& path,
                   const QString& storeID);
    // Reads the table's rows into m_previousRows; false when they cannot stand for a build's rows.
    bool ReadPreviousRows();
    int32_t GetFolderIcon(const QString& folderPath, const Outlook::NameSpacePtr& nameSpace,
                          const QString& containerClass);
    // Shows "Analysing folders: n" for the running count: at most once every kStatusInterval
    // while a build runs (each showing repaints the status box), and always when finalCount.
    void ShowStatusCount(bool finalCount);
    void SetStatusText(const QString& text);
    Outlook::MAPIFolderPtr GetParentFolder();
    bool ReadPublicFolderOption() const;
    // Empties the lookup answers unless the table and the default root are as when they were kept.
    void CheckLookupAnswers();

    // What FindFolder's queries answered, by the exact text asked, while the table's change stamp
    // (and the default root a name lookup narrows to) stay the same. Only answers of queries that
    // ran are kept; the folder is still opened through the client on every lookup.
    struct NameAnswer
    {
        int32_t count = 0;  // rows bearing the name (capped at 2: "several")
        QString path;       // the one row's path; with several, the one of the default store
        bool narrowedMany = false;  // several, and more than one of them in the default store
    };
    // The folders OpenMappedFolder found, by the exact text asked, while the client and its
    // folder tree (NameSpace::FolderTreeStamp) stay the same; each lookup gets a copy of its own.
    QHash<QString, Outlook::MAPIFolderPtr> m_opened;
    uint64_t m_openedStamp = 0;
    const Outlook::Application* m_openedClient = nullptr;
    QHash<QString, bool> m_pathAnswers;  // path -> the table holds exactly one row of that path
    QHash<QString, NameAnswer> m_nameAnswers;
    uint64_t m_answersStamp = 0;
    QString m_answersRootPath;

    bool m_open = false;
    QString m_databaseFile;
    QString m_connectionString;
    std::unique_ptr<Jet::Connection> m_connection;
    std::unique_ptr<Jet::Catalog> m_catalog;

    QPointer<QObject> m_statusBox;
    bool m_showStatus = false;
    int32_t m_statusCount = 0;  // kept for the life of the object, across builds
    int32_t m_statusCountShown = 0;
    QElapsedTimer m_statusShownAt;  // when the status box last showed the count

    // During a build: the rows the table held before it, by ID. A row the build writes again
    // unchanged is kept (not written); rows not kept are deleted at the end of the build.
    struct PreviousRow
    {
        int32_t parent = 0;
        QString name;
        int32_t icon = 0;
        QString path;
        QString storeID;
        bool asBuilt = false;  // EntryID empty and Check null, as a build writes them
        bool kept = false;
    };
    QHash<int32_t, PreviousRow> m_previousRows;
    bool m_rebuilding = false;

    QString m_defaultRootPath;
    QString m_defaultStoreID;

    PMapiWrapper m_mapi;

    // FolderPath of the client's default folders, read by the first icon choice, in the order
    // they are compared, with their icons.
    bool m_defaultPathsRead = false;
    QList<QPair<QString, int32_t>> m_defaultPaths;

    Outlook::MAPIFolderPtr m_defaultParent;
    bool m_defaultParentFound = false;
    QPointer<Outlook::Application> m_client;
};
