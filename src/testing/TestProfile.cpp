/*
 * Fills a mail profile with the stores, folders and messages a test needs, through the client's
 * own object model. The constructor opens the application and its namespace, and the other methods
 * work from that namespace. The addMail overloads funnel into the one that takes a Mail, with
 * folder() turning a path into a folder on the way. When the profile cannot be opened m_ns stays
 * null, and folder lookups then return null, addMail returns null and deliver returns 0.
 */
#include "testing/TestProfile.h"

#include <QDir>
#include <QLocale>
#include <QUuid>

#include "platform/err/Err.h"
#include "platform/outlook/Items.h"
#include "platform/win/Clock.h"

using namespace Outlook;

namespace {
// The client's slice of delivery between two turns of its event loop.
constexpr int kDeliverySliceMilliseconds = 50;
}  // namespace

TestProfile::TestProfile(const QString& profileName)
    : m_app(Application::Open(profileName))
{
    if (m_app) {
        m_ns = m_app->GetNamespace(QStringLiteral("MAPI"));
        m_ns->SetCurrentUser(QStringLiteral("Test User"), {QStringLiteral("user@example.com")});
    }
}

MAPIFolderPtr TestProfile::defaultFolder(int32_t folderType) const
{
    return m_ns ? m_ns->GetDefaultFolder(folderType) : nullptr;
}

MAPIFolderPtr TestProfile::addStore(const QString& displayName)
{
    if (!m_ns)
        return nullptr;
    m_ns->AddStore(displayName + QStringLiteral(".pst"), displayName);
    return m_ns->Folders()->Item(displayName);
}

MAPIFolderPtr TestProfile::folder(const QString& path)
{
    if (!m_ns)
        return nullptr;
    // Both kinds of slash separate levels and empty parts are dropped, so "Inbox/Projects" and
    // "Inbox\Projects" both give {Inbox, Projects}.
    QStringList parts = QString(path).replace(u'/', u'\\').split(u'\\', Qt::SkipEmptyParts);
    MAPIFolderPtr current;
    if (path.startsWith(QLatin1String("\\\\"))) {
        if (parts.isEmpty())
            return nullptr;
        // The first part names the store, which is looked up and not made; only the levels below
        // it are added when missing.
        current = m_ns->Folders()->Item(parts.takeFirst());
    } else {
        // The Inbox's parent is the top folder of the default store, so an empty path returns that
        // top folder.
        current = inbox() ? inbox()->Parent() : nullptr;
    }
    for (const QString& name : parts) {
        if (!current)
            return nullptr;
        FoldersPtr children = current->Folders();
        MAPIFolderPtr next;
        // The collection counts from 1. Names are compared without case, so "inbox" finds Inbox
        // instead of adding a second folder.
        for (int32_t i = 1; i <= children->Count() && !next; ++i)
            if (children->Item(i)->Name().compare(name, Qt::CaseInsensitive) == 0)
                next = children->Item(i);
        current = next ? next : children->Add(name);
    }
    return current;
}

ItemPtr TestProfile::addMail(const MAPIFolderPtr& folder, const Mail& mail)
{
    if (!folder)
        return nullptr;
    ItemPtr item = folder->Items()->Add(olMailItem);
    if (!item)
        return nullptr;
    item->SetMessageClass(mail.messageClass);
    item->SetSubject(mail.subject);
    item->SetBody(mail.body);
    item->SetHTMLBody(mail.htmlBody);
    QString name, address;
    {
        const qsizetype lt = mail.from.indexOf(u'<');
        if (lt >= 0) {
            name = mail.from.left(lt).trimmed();
            address = mail.from.mid(lt + 1).remove(u'>').trimmed();
        } else {
            address = mail.from.trimmed();
            name = address;
        }
    }
    item->SetSenderName(name);
    item->SetSenderEmailAddress(address);
    item->SetTo(mail.to);
    item->SetCC(mail.cc);
    // One time is used for received, sent and the Date header, so the three agree.
    const QDateTime received = mail.received.isValid() ? mail.received : Win::Now();
    item->SetReceivedTime(received);
    item->SetSentOn(received);
    item->SetUnRead(mail.unread);
    item->SetImportance(mail.importance);
    QByteArray headers = mail.headers;
    if (headers.isEmpty()) {
        // The C locale keeps day and month names English on every machine, and the time is
        // converted to UTC because the offset is written as a fixed +0000.
        const QString date = QLocale::c().toString(received.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
                             + QStringLiteral(" +0000");
        // The arguments are filled in by a single arg call, so a subject such as "Up %2 today" is
        // kept as it is; chained calls would take its %2 for a placeholder. The Cc line, with its
        // line end, vanishes when there is no cc.
        headers = QStringLiteral("Received: from mail.example.com by mx.example.com; %1\r\n"
                                 "From: %2\r\nTo: %3\r\n%4Subject: %5\r\nDate: %1\r\nMessage-ID: <%6@example.com>\r\n")
                      .arg(date, mail.from, mail.to,
                           mail.cc.isEmpty() ? QString() : QStringLiteral("Cc: %1\r\n").arg(mail.cc), mail.subject,
                           QUuid::createUuid().toString(QUuid::WithoutBraces))
                      .toUtf8();
    }
    item->SetInternetHeaders(headers);
    for (const auto& [fileName, data] : mail.attachments)
        item->Attachments()->AddData(fileName, data);
    item->Save();
    return item;
}

ItemPtr TestProfile::addMail(const MAPIFolderPtr& folder, const QString& subject, const QString& from,
                             const QString& to, const QString& body)
{
    Mail mail;
    mail.subject = subject;
    mail.from = from;
    mail.to = to;
    mail.body = body;
    return addMail(folder, mail);
}

ItemPtr TestProfile::addMail(const QString& folderPath, const QString& subject, const QString& from,
                             const QString& to, const QString& body)
{
    // Missing levels of the path are made before the mail is added.
    return addMail(folder(folderPath), subject, from, to, body);
}

int32_t TestProfile::deliver(const QString& path, const MAPIFolderPtr& folder)
{
    if (!m_ns)
        return 0;
    const std::unique_ptr<MailDelivery> delivery = m_ns->StartDelivery(path, folder);
    deliverRest(*delivery);
    return delivery->Delivered();
}

void TestProfile::deliverRest(MailDelivery& delivery)
{
    Err::Record failure;
    while (!delivery.Done()) {
        // Each slice gets its own attempt, so a failure in one does not end the loop. A later
        // failure replaces an earlier one: if slices 1 and 3 fail, the record of slice 3 is kept.
        Err::Attempt attempt;
        delivery.DeliverFor(kDeliverySliceMilliseconds);
        if (attempt.Failed())
            failure = attempt.Take();
    }
    // Raised only once the delivery is done, so the remaining messages have had their turn; a
    // number of 0 means no slice failed.
    if (failure.number != 0)
        Err::Raise(failure);
}

QStringList TestProfile::subjects(const MAPIFolderPtr& folder)
{
    QStringList out;
    if (!folder)
        return out;
    ItemsPtr items = folder->Items();
    // Items count from 1, like folders; a null folder has already given an empty list.
    for (int32_t i = 1; i <= items->Count(); ++i)
        out.append(items->Item(i)->Subject());
    return out;
}
