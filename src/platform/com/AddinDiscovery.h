#pragma once
#include <QList>
#include <QString>
#include <cstdint>

// The add-ins registered for an application, read from the registry as the mail client reads
// them: the keys under HKEY_CURRENT_USER and then HKEY_LOCAL_MACHINE
// "Software\Microsoft\Office\<application>\Addins", one key per ProgID with FriendlyName,
// Description and LoadBehavior; the ProgID's class and library come from HKEY_CLASSES_ROOT.
namespace Com {

struct AddinEntry
{
    QString progId;
    QString friendlyName;
    QString description;
    uint32_t loadBehavior = 0;
    bool loadBehaviorSet = false;  // the entry holds a LoadBehavior value
    bool machineWide = false;  // listed under HKEY_LOCAL_MACHINE
    QString clsid;             // empty when the ProgID is not registered
    QString libraryPath;       // empty when no server is registered for the class

    bool loadAtStartup() const { return (loadBehavior & 2u) != 0; }
    // The entry says when to load the add-in and a library is registered for it; an entry that
    // lost either (a damaged registry) cannot be acted on as the user meant it.
    bool complete() const { return loadBehaviorSet && !libraryPath.isEmpty(); }
};

// The add-ins in the order the client meets them (the user's first, each ProgID once, the
// user's entry winning). ok (when given) is false when the registry could not be read; the
// current error then tells why.
QList<AddinEntry> RegisteredAddins(const QString& application = QStringLiteral("Outlook"), bool* ok = nullptr);

// The entry of one ProgID, or an entry with an empty progId when it is not listed.
AddinEntry FindAddin(const QString& progId, const QString& application = QStringLiteral("Outlook"));

// Writes a new LoadBehavior into the add-in's entry (the user's, or the machine's when only that
// one exists), as the client does when an add-in fails to start.
bool SetAddinLoadBehavior(const AddinEntry& entry, uint32_t loadBehavior,
                          const QString& application = QStringLiteral("Outlook"));

}  // namespace Com
