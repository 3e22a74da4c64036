#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <set>
#include <vector>

// Keys by the EntryID of the folder they came from (none for an empty ID), each folder's in their
// text order, which is the order the folder's items are looked up in.
class KeysByFolder
{
public:
    void add(const QString& folderID, const QString& key);
    void remove(const QString& folderID, const QString& key);
    // The folder's keys; null when it has none.
    const std::set<QString>* of(const QString& folderID) const;

private:
    QHash<QString, std::set<QString>> m_keys;
};

// What the action queue knows of the entries it has carried out, keyed by the item's EntryID
// when queued: which of them the stores still hold unwritten, and which are unfinished because
// their filing, or the write of it, was refused. An unfinished entry is looked at again when its
// item is next queued (at the latest after the next start, as the watched folders' scan
// positions stop before it).
class QueueLedger
{
public:
    // An entry carried out whose writes the stores hold.
    struct Held
    {
        QString key;
        QString sourceFolderID;
        QString movedTo;  // the folder path of its final move, when there was one
    };

    // The entry's actions were all carried out. held: the stores hold its writes until Written
    // or Refused; else they are written.
    void CarriedOut(const QString& key, const QString& sourceFolderID, const QString& movedTo, bool held);
    // An action of the entry failed (a full disk refused a move or a save), for the reason given.
    void NotCarriedOut(const QString& key, const QString& sourceFolderID, const QString& why);
    // The stores wrote what they held.
    void Written();
    // The stores wrote nothing of what they held: each of those entries is unfinished, for the
    // reason given. The entries, in the order carried out, for the log.
    std::vector<Held> Refused(const QString& why);
    size_t HeldCount() const { return m_held.size(); }

    // Whether the rules' folders were all filed into when the message was last carried out.
    void Filed(const QString& entryID, bool allFolders);

    // Entries unfinished, and the reason of the last refusal.
    int32_t UnfinishedCount() const { return int32_t(m_unfinished.size()); }
    QString UnfinishedReason() const { return m_unfinishedReason; }
    bool IsUnfinished(const QString& key) const { return m_unfinished.contains(key); }
    // The unfinished entries queued from that folder; null when none.
    const std::set<QString>* UnfinishedFrom(const QString& folderID) const { return m_unfinishedByFolder.of(folderID); }
    // Messages not filed into all their rules' folders when last carried out.
    int32_t NotFiledCount() const { return int32_t(m_notFiled.size()); }

private:
    void markUnfinished(const QString& key, const QString& sourceFolderID);
    void clearUnfinished(const QString& key);

    std::vector<Held> m_held;
    QHash<QString, QString> m_unfinished;  // their source folder IDs
    KeysByFolder m_unfinishedByFolder;
    QString m_unfinishedReason;
    QSet<QString> m_notFiled;
};
