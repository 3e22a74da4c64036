#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"

// A mail profile for tests, made in $XDG_DATA_HOME: hold a TempHome (declared before this) in the
// fixture. The profile has the default store "Personal Folders" with its default folders and the
// user "Test User" <user@example.com>; stores, nested folders and mail are added one line each:
//
//   TestProfile profile;
//   auto projects = profile.folder("\\\\Personal Folders\\Inbox\\Projects");
//   profile.addMail(projects, "Quarterly figures", "Ann Lee <ann@example.com>", "user@example.com", "Body");
//   profile.addStore("Archive");
//   profile.addMail("\\\\Archive\\Old", "An old one");
class TestProfile
{
public:
    explicit TestProfile(const QString& profileName = QStringLiteral("Test"));

    Outlook::ApplicationPtr app() const { return m_app; }
    Outlook::Application* application() const { return m_app.get(); }
    Outlook::NameSpacePtr ns() const { return m_ns; }

    Outlook::MAPIFolderPtr defaultFolder(int32_t folderType) const;
    Outlook::MAPIFolderPtr inbox() const { return defaultFolder(Outlook::olFolderInbox); }
    Outlook::MAPIFolderPtr sentItems() const { return defaultFolder(Outlook::olFolderSentMail); }
    Outlook::MAPIFolderPtr deletedItems() const { return defaultFolder(Outlook::olFolderDeletedItems); }
    Outlook::MAPIFolderPtr junk() const { return defaultFolder(Outlook::olFolderJunk); }
    Outlook::MAPIFolderPtr drafts() const { return defaultFolder(Outlook::olFolderDrafts); }

    // Adds a store "<displayName>.pst" in the profile's folder and returns its top folder.
    Outlook::MAPIFolderPtr addStore(const QString& displayName);

    // The folder at a path, making each missing level as a mail folder: "\\Store\A\B", or a path
    // below the default store's top folder ("Inbox\Projects").
    Outlook::MAPIFolderPtr folder(const QString& path);

    struct Mail
    {
        QString subject = {};
        QString from = QStringLiteral("Sender <sender@example.com>");
        QString to = QStringLiteral("Test User <user@example.com>");  // ";"-separated
        QString cc = {};
        QString body = {};
        QString htmlBody = {};
        QDateTime received = {};  // now when not set
        bool unread = true;
        int32_t importance = Outlook::olImportanceNormal;
        QString messageClass = QStringLiteral("IPM.Note");
        QByteArray headers = {};  // made from the fields when empty
        QList<QPair<QString, QByteArray>> attachments = {};
    };
    // Adds new mail (saved, last in the folder) and returns it.
    Outlook::ItemPtr addMail(const Outlook::MAPIFolderPtr& folder, const Mail& mail);
    Outlook::ItemPtr addMail(const Outlook::MAPIFolderPtr& folder, const QString& subject,
                             const QString& from = QStringLiteral("Sender <sender@example.com>"),
                             const QString& to = QStringLiteral("Test User <user@example.com>"),
                             const QString& body = {});
    Outlook::ItemPtr addMail(const QString& folderPath, const QString& subject,
                             const QString& from = QStringLiteral("Sender <sender@example.com>"),
                             const QString& to = QStringLiteral("Test User <user@example.com>"),
                             const QString& body = {});

    // Delivers a mail file into folder (null: the Inbox) as the client does: StartDelivery, then
    // slices of DeliverFor until the delivery is done, going on past a failure. Returns the
    // messages delivered; the last failure is left as the current error.
    int32_t deliver(const QString& path, const Outlook::MAPIFolderPtr& folder = {});
    // The slices of that delivery, for one already started.
    static void deliverRest(Outlook::MailDelivery& delivery);

    // Subjects of a folder's items in their order.
    static QStringList subjects(const Outlook::MAPIFolderPtr& folder);

private:
    Outlook::ApplicationPtr m_app;
    Outlook::NameSpacePtr m_ns;
};
