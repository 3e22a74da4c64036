// The open profile: its stores, the shared objects of their items and folders, and the events of
// the item collections.
#include "platform/outlook/Session.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>

#include "platform/err/DurableFile.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ui/Explorer.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"

namespace Outlook::detail {

namespace {
const char kProfileFile[] = "profile.json";
const char kDefaultStoreFile[] = "Personal Folders.pst";
// Serves also as the name of any other store that is created without a display name.
const char kDefaultStoreName[] = "Personal Folders";

// A default store that a first start was still making when it was cut (a kill, a power cut) holds
// no table yet: the file is empty, or SQLite's first page lists nothing. No profile names it yet,
// and nothing of the user's is in it, so it is removed, with its working files, to be made again.
void removeUnfinishedStore(const QString& path)
{
    // A file that is missing or cannot be read ends the matter here, and nothing is removed.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Takes the 100 bytes of SQLite's file header and the first five of the page header behind it.
    // There, 0x0D at byte 100 marks a table leaf page, and bytes 103 and 104 hold its number of
    // cells: zero means that the schema lists no table.
    const QByteArray start = f.read(105);
    const bool empty = f.size() == 0;
    f.close();
    const bool noTable = start.size() == 105 && start.startsWith(QByteArray("SQLite format 3\0", 16))
                         && uchar(start[100]) == 0x0D && start[103] == 0 && start[104] == 0;
    if (!empty && !noTable)
        return;
    // The working files go first. If this is cut short too, the store file is still there to be
    // recognised at the next start, and no old journal is left beside a newly made store.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    QFile::remove(path);
}

// The name becomes one folder below the profiles folder, so separators, "." and "..", which would
// lead to another folder, are refused, as are blank names and control characters.
bool validProfileName(const QString& name)
{
    if (name.trimmed().isEmpty() || name == u"." || name == u"..")
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    return true;
}
}  // namespace

// Only records the error, with "Outlook" as its source. Control comes back to the caller, which
// has to return its own failure value.
void Raise(int32_t number, const QString& description)
{
    Err::Raise(number, description, QStringLiteral("Outlook"));
}

void RaiseGone()
{
    Raise(Error::ItemMovedOrDeleted, QStringLiteral("The item has been moved or deleted."));
}

QString StoreFileDescription(const QString& path)
{
    return QStringLiteral("The file %1 is not a personal folders file or is damaged; it was not changed.").arg(path);
}

// Takes the item's entry out of the session's live map, so that the map does not collect dead
// entries. The session is held weakly and may already be gone, in which case there is nothing to
// tidy.
ItemData::~ItemData()
{
    if (id == 0 || !store)
        return;
    if (auto s = session.lock()) {
        auto it = s->live.find({store.get(), id});
        // After forget, the same key may already belong to a newer ItemData. This object's own
        // weak pointer has expired by the time its destructor runs, so an entry that has not
        // expired is another's and must stay.
        if (it != s->live.end() && it->second.expired())
            s->live.erase(it);
    }
}

Session::Session() : notifier(std::make_unique<Notifier>()) {}

// Releases the explorers and the application before the stores they may work on. The stores are
// closed explicitly, because others, such as a Rules collection, can share the StoreData and keep
// it alive beyond the session.
Session::~Session()
{
    for (auto& e : explorers)
        e.reset();
    running.reset();
    for (auto& s : stores)
        s->close();
}

// Holds weak pointers, so being listed here does not keep a session open; open clears out the
// expired ones.
std::vector<std::weak_ptr<Session>>& Session::registry()
{
    static std::vector<std::weak_ptr<Session>> sessions;
    return sessions;
}

// Gives the running session of the same profile folder, or builds a new one: read the profile,
// open its stores, finish pending moves and sends, write the profile if it is new, then register.
// A null return leaves the error set, and the half-built session closes its stores as it goes.
std::shared_ptr<Session> Session::open(const QString& profileName, const QString& dataHome)
{
    if (!validProfileName(profileName)) {
        Raise(Error::InvalidParameter, QStringLiteral("The profile name \"%1\" is not valid.").arg(profileName));
        return nullptr;
    }
    const QString dir = QDir(Application::ProfilesFolder(dataHome)).filePath(profileName);
    auto& sessions = registry();
    sessions.erase(std::remove_if(sessions.begin(), sessions.end(), [](const auto& w) { return w.expired(); }),
                   sessions.end());
    // Compares folders, not names: the same profile name under another data home is a separate
    // session.
    for (const auto& w : sessions)
        if (auto s = w.lock(); s && QDir(s->profileDir) == QDir(dir))
            return s;
    if (!QDir().mkpath(dir)) {
        Raise(Error::OperationFailed, QStringLiteral("The profile folder %1 could not be made.").arg(dir));
        return nullptr;
    }
    QDir().mkpath(QDir(dir).filePath(QStringLiteral("outbox")));

    auto session = std::make_shared<Session>();
    session->profileName = profileName;
    session->profileDir = QDir(dir).absolutePath();
    session->userName = profileName;

    // Moves between the stores are finished once every store of the profile is open.
    session->openingProfile = true;
    QStringList storePaths;
    QFile file(QDir(dir).filePath(QLatin1String(kProfileFile)));
    // Taken before anything is written, as it decides two later steps: only a profile without a
    // file may have its unfinished store removed, and only such a profile is saved at the end.
    const bool known = file.exists();
    if (known) {
        if (!file.open(QIODevice::ReadOnly)) {
            Raise(Error::OperationFailed, QStringLiteral("The profile %1 could not be read.").arg(profileName));
            return nullptr;
        }
        // Read as empty, a damaged file would drop the profile's stores and addresses without a
        // word, and the next save would write over what is left of them.
        QJsonParseError parsed;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parsed);
        if (parsed.error != QJsonParseError::NoError || !document.isObject()) {
            Raise(Error::OperationFailed,
                  QStringLiteral("The profile %1 could not be read: its file %2 is damaged (%3); it was not changed.")
                      .arg(profileName, QFileInfo(file).absoluteFilePath(),
                           parsed.error != QJsonParseError::NoError
                               ? QStringLiteral("%1 at byte %2").arg(parsed.errorString()).arg(parsed.offset)
                               : QStringLiteral("not a JSON object")));
            return nullptr;
        }
        const QJsonObject root = document.object();
        session->userName = root.value(QStringLiteral("user")).toString(profileName);
        for (const auto& a : root.value(QStringLiteral("addresses")).toArray())
            session->addresses.append(a.toString());
        // Resolves relative entries against the profile folder and leaves absolute ones alone,
        // matching the way saveProfile writes them.
        for (const auto& s : root.value(QStringLiteral("stores")).toArray())
            storePaths.append(QDir(dir).absoluteFilePath(s.toString()));
    }
    // True for a new profile, and also for a known one that lists no store.
    if (storePaths.isEmpty()) {
        const QString path = QDir(dir).filePath(QLatin1String(kDefaultStoreFile));
        if (!known)
            removeUnfinishedStore(path);
        if (!session->addStore(path, QLatin1String(kDefaultStoreName), true))
            return nullptr;
    } else {
        // Later stores can raise errors of their own, so the first failure is kept and raised
        // again after the loop. The caller can therefore receive a valid session together with a
        // set error.
        Err::Record firstFailure;
        for (const QString& path : storePaths) {
            if (!QFileInfo::exists(path)) {
                // While no store is open, the path at hand is that of the default store, and the
                // profile cannot open without it. For a later path the loop goes on: with the
                // second of three files missing, the first and third open and one text is added to
                // storesNotOpened.
                if (session->stores.empty())
                    Raise(Error::OperationFailed, QStringLiteral("The file %1 could not be found.").arg(path));
                else if (firstFailure.number == 0)
                    firstFailure = {Error::OperationFailed, QStringLiteral("The file %1 could not be found.").arg(path),
                                    QStringLiteral("Outlook")};
                if (session->stores.empty())
                    return nullptr;
                session->storesNotOpened << QStringLiteral("The file %1 could not be found.").arg(path);
                continue;
            }
            auto store = session->addStore(path, {}, false);
            if (!store && session->stores.empty())
                return nullptr;  // the default store is missing or damaged
            if (!store) {
                session->storesNotOpened << Err::Description();
                if (firstFailure.number == 0)
                    firstFailure = Err::Current();
            }
        }
        // A store that did not open stays listed in the profile and is reported.
        if (firstFailure.number != 0)
            Err::Raise(firstFailure);
    }
    // From here on, addStore finishes the moves of a newly added store itself.
    session->openingProfile = false;
    // Walks a copy, so that the loop stays valid if the list of stores changes meanwhile.
    for (const auto& store : std::vector<std::shared_ptr<StoreData>>(session->stores))
        session->finishMovesOutOf(store);
    session->finishSends();
    if (!known)
        session->saveProfile();
    // Registered last, so a later call cannot find a session whose opening failed.
    sessions.push_back(session);
    return session;
}

// Writes the stores in their order in the list, which matters: the first one listed is the default
// store at the next opening.
bool Session::saveProfile() const
{
    QJsonObject root;
    root.insert(QStringLiteral("user"), userName);
    root.insert(QStringLiteral("addresses"), QJsonArray::fromStringList(addresses));
    QJsonArray list;
    const QDir dir(profileDir);
    for (const auto& s : stores) {
        const QString rel = dir.relativeFilePath(s->path);
        // A store inside the profile folder is written relative to it, so the folder can be moved
        // as a whole. A path that begins with ".." lies outside and is kept as it is.
        list.append(rel.startsWith(QLatin1String("..")) ? s->path : rel);
    }
    root.insert(QStringLiteral("stores"), list);
    // Synced before it replaces the old file: a power cut leaves the old profile or the new one.
    if (const int error = Err::WriteFileDurably(dir.filePath(QLatin1String(kProfileFile)), QJsonDocument(root).toJson())) {
        Raise(Error::OperationFailed,
              QStringLiteral("The profile %1 could not be written (%2).").arg(profileName, Err::DescribeFileError(error)));
        return false;
    }
    return true;
}

// Made at the first call and then reused. The session owns the object, so the pointer must not be
// deleted or used after the session has ended.
Application* Session::runningReference()
{
    if (!running)
        running.reset(new Application(shared_from_this(), false));
    return running.get();
}

std::shared_ptr<StoreData> Session::defaultStore() const
{
    return stores.empty() ? nullptr : stores.front();
}

std::shared_ptr<StoreData> Session::storeByUid(QStringView uid) const
{
    // Identifiers are written in upper case: the exact comparison mostly decides.
    for (const auto& s : stores)
        if (s->uid == uid || s->uid.compare(uid, Qt::CaseInsensitive) == 0)
            return s;
    return nullptr;
}

std::shared_ptr<StoreData> Session::storeByPath(const QString& path) const
{
    const QFileInfo wanted(path);
    for (const auto& s : stores) {
        const QFileInfo have(s->path);
        // The absolute paths also match when the file does not exist yet. The canonical ones see
        // through symbolic links, but are empty for a missing file, hence the check that the
        // wanted one exists.
        if (have.absoluteFilePath() == wanted.absoluteFilePath()
            || (wanted.exists() && have.canonicalFilePath() == wanted.canonicalFilePath()))
            return s;
    }
    return nullptr;
}

// Gives back the open store when the path is already known. The display name and the default
// folders count only when the file has to be created. A new store joins the list only after every
// step that can fail.
std::shared_ptr<StoreData> Session::addStore(const QString& path, const QString& displayName, bool defaultFolders)
{
    const QString file = QDir(profileDir).absoluteFilePath(path);
    if (auto existing = storeByPath(file))
        return existing;
    auto store = std::make_shared<StoreData>();
    store->session = weak_from_this();
    const bool ok = QFileInfo::exists(file)
                        ? store->openExisting(file)
                        : store->create(file, displayName.isEmpty() ? QLatin1String(kDefaultStoreName) : displayName,
                                        defaultFolders);
    if (!ok)
        return nullptr;
    if (storeByUid(store->uid)) {
        // A copy of a store already open: it gets an identity of its own.
        store->uid = QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex().toUpper());
        // The new identity is written into the file as well, so that the copy keeps it at the next
        // opening.
        if (!store->prepare("UPDATE store_info SET value = ? WHERE key = 'uid'").bind(1, store->uid).exec()) {
            store->raiseSqlError(QStringLiteral("The file could not be opened"));
            return nullptr;
        }
    }
    stores.push_back(store);
    FolderTreeChanged();
    // While the profile is opening, a store that takes part in a move may not be open yet, so open
    // does this for all stores afterwards.
    if (!openingProfile)
        finishMovesOutOf(store);
    return store;
}

// Gives one shared ItemData per store and id for as long as someone holds it, so that all Item
// objects of a message see the same state. The map holds it weakly, and an expired entry is simply
// replaced.
std::shared_ptr<ItemData> Session::itemData(const std::shared_ptr<StoreData>& store, int64_t id)
{
    auto key = std::make_pair(static_cast<const StoreData*>(store.get()), id);
    auto it = live.find(key);
    if (it != live.end())
        if (auto data = it->second.lock())
            return data;
    auto data = std::make_shared<ItemData>();
    data->session = weak_from_this();
    data->store = store;
    data->id = id;
    live[key] = data;
    return data;
}

ItemPtr Session::item(const std::shared_ptr<StoreData>& store, int64_t id)
{
    return wrap(itemData(store, id));
}

// Makes a new Item at each call. Two Items of one message are therefore different objects over the
// same ItemData.
ItemPtr Session::wrap(const std::shared_ptr<ItemData>& data)
{
    return std::make_shared<Item>(shared_from_this(), data);
}

MAPIFolderPtr Session::folder(const std::shared_ptr<StoreData>& store, int64_t id)
{
    return std::make_shared<MAPIFolder>(shared_from_this(), store, id);
}

// Marks the data for those who still hold it, then drops the entry, so that a later itemData call
// for the same id starts with a fresh object.
void Session::forget(const StoreData* store, int64_t id)
{
    auto it = live.find({store, id});
    if (it == live.end())
        return;
    if (auto data = it->second.lock())
        data->gone = true;
    live.erase(it);
}

// Lets a chosen operation fail on request; on true the error is already raised and the caller only
// has to give up. A times of 2 fails two calls and lets the third through, while a negative value
// is not counted down and fails every call.
bool Session::injected(FailOp op)
{
    auto it = failures.find(op);
    if (it == failures.end() || it->second.times == 0)
        return false;
    Raise(it->second.number,
          it->second.description.isEmpty() ? QStringLiteral("The operation failed.") : it->second.description);
    if (it->second.times > 0)
        --it->second.times;
    return true;
}

namespace {
template <typename F>
void forCollections(Session& s, const StoreData* store, int64_t folderId, F&& f)
{
    s.collections.erase(std::remove_if(s.collections.begin(), s.collections.end(),
                                       [](const QPointer<Items>& p) { return p.isNull(); }),
                        s.collections.end());
    // A handler of the emitted signal may create or destroy collections. The loop therefore runs
    // over a copy, and its QPointers turn null for a collection destroyed on the way, which is
    // checked before each call.
    const std::vector<QPointer<Items>> snapshot = s.collections;
    for (const auto& c : snapshot)
        if (c && c->isLive() && c->store().get() == store && c->folderId() == folderId)
            f(c.data());
}
}  // namespace

void Session::itemAdded(const std::shared_ptr<StoreData>& store, int64_t folderId, int64_t id)
{
    // The closure repeats this same call, so a notice that is held back can be delivered later. It
    // captures the shared pointer by value, which keeps the store data alive until then.
    if (heldNotice(store, [this, store, folderId, id] { itemAdded(store, folderId, id); }))
        return;
    ItemPtr it;
    forCollections(*this, store.get(), folderId, [&](Items* c) {
        // Made only once a matching collection turns up, and then passed to all of them, so a
        // folder that nobody watches costs no Item.
        if (!it)
            it = item(store, id);
        emit c->ItemAdd(it);
    });
}

void Session::itemChanged(const std::shared_ptr<StoreData>& store, int64_t folderId, int64_t id)
{
    if (heldNotice(store, [this, store, folderId, id] { itemChanged(store, folderId, id); }))
        return;
    ItemPtr it;
    forCollections(*this, store.get(), folderId, [&](Items* c) {
        if (!it)
            it = item(store, id);
        emit c->ItemChange(it);
    });
}

// Carries no id, as ItemRemove does not say which item left.
void Session::itemRemoved(const std::shared_ptr<StoreData>& store, int64_t folderId)
{
    if (heldNotice(store, [this, store, folderId] { itemRemoved(store, folderId); }))
        return;
    forCollections(*this, store.get(), folderId, [&](Items* c) { emit c->ItemRemove(); });
    // Each explorer is told, whatever folder it shows. The copy keeps them alive and the loop
    // valid if one closes while it handles the call.
    for (const ExplorerPtr& explorer : std::vector<ExplorerPtr>(explorers))
        explorer->ItemLeft();
}

}  // namespace Outlook::detail
