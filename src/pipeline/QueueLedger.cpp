/*
 * Keeps the outcome of queue entries. An unfinished key stands both in m_unfinished and in
 * m_unfinishedByFolder, and markUnfinished and clearUnfinished change the two together. CarriedOut
 * clears a key and may hold it; Written then forgets the held batch, while Refused turns it into
 * unfinished entries. Filed keeps a separate set that the other calls leave alone.
 */
#include "pipeline/QueueLedger.h"

void KeysByFolder::add(const QString& folderID, const QString& key)
{
    if (!folderID.isEmpty())
        m_keys[folderID].insert(key);
}

void KeysByFolder::remove(const QString& folderID, const QString& key)
{
    const auto it = m_keys.find(folderID);
    if (it == m_keys.end())
        return;
    it->erase(key);
    // An emptied set is dropped so that of() can answer null for a folder without keys.
    if (it->empty())
        m_keys.erase(it);
}

const std::set<QString>* KeysByFolder::of(const QString& folderID) const
{
    const auto it = m_keys.constFind(folderID);
    return it == m_keys.constEnd() ? nullptr : &*it;
}

void QueueLedger::CarriedOut(const QString& key, const QString& sourceFolderID, const QString& movedTo, bool held)
{
    clearUnfinished(key);
    if (held)
        m_held.push_back({key, sourceFolderID, movedTo});
}

void QueueLedger::NotCarriedOut(const QString& key, const QString& sourceFolderID, const QString& why)
{
    markUnfinished(key, sourceFolderID);
    m_unfinishedReason = why;
}

void QueueLedger::Written()
{
    m_held.clear();
}

std::vector<QueueLedger::Held> QueueLedger::Refused(const QString& why)
{
    std::vector<Held> refused = std::move(m_held);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before the next
    // batch.
    m_held.clear();
    m_unfinishedReason = why;
    for (const Held& entry : refused)
        markUnfinished(entry.key, entry.sourceFolderID);
    return refused;
}

void QueueLedger::Filed(const QString& entryID, bool allFolders)
{
    if (allFolders)
        m_notFiled.remove(entryID);
    else
        m_notFiled.insert(entryID);
}

void QueueLedger::markUnfinished(const QString& key, const QString& sourceFolderID)
{
    // Takes the key from its former folder first: marked under F and then under G, it must be
    // listed under G alone.
    clearUnfinished(key);
    m_unfinished.insert(key, sourceFolderID);
    m_unfinishedByFolder.add(sourceFolderID, key);
}

void QueueLedger::clearUnfinished(const QString& key)
{
    const auto it = m_unfinished.constFind(key);
    if (it == m_unfinished.constEnd())
        return;
    // The folder ID is read through the iterator, so this has to come before the erase.
    m_unfinishedByFolder.remove(it.value(), key);
    m_unfinished.erase(it);
}
