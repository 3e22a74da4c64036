#include "outlookui/classAutoReply.h"

#include <QDir>
#include <QLocale>

#include "core/CoreHooks.h"
#include "core/ErrorTrap.h"
#include "core/Hooks.h"
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "core/modOptions.h"
#include "engine/modEngineGlobals.h"
#include "outlookui/AutoReplyPolicy.h"
#include "platform/err/Err.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/Clock.h"
#include "platform/win/TickCount.h"
#include "store/clsFolderCache.h"

namespace {

void Log(const QString& line, int16_t level)
{
    if (gLog)
        gLog->AddLog(line, level);
}

// The locale's date separator: the first character of its short date pattern that is no part of
// a day, month or year field.
QChar DateSeparator(const QLocale& locale)
{
    for (const QChar c : locale.dateFormat(QLocale::ShortFormat))
        if (c != u'd' && c != u'M' && c != u'y' && c != u'\'' && !c.isSpace())
            return c;
    return u'/';
}

// The addresses a message is sent to openly: its To and Cc recipients, each in their order.
void ReadRecipients(const Outlook::ItemPtr& message, QStringList& to, QStringList& cc)
{
    if (const Outlook::RecipientsPtr recipients = message ? message->Recipients() : nullptr)
        for (int32_t i = 1; i <= recipients->Count(); ++i)
            if (const Outlook::RecipientPtr r = recipients->Item(i); r && r->Type() != Outlook::olBCC)
                (r->Type() == Outlook::olCC ? cc : to) << r->Address();
}

// A recipient as Recipients::Add reads it: the address in angle brackets, so that a quoted local
// part is taken whole, after the display name when there is one.
QString RecipientText(const QString& name, const QString& address)
{
    const QString shown = name.trimmed();
    return shown.isEmpty() || shown.compare(address, Qt::CaseInsensitive) == 0
               ? QStringLiteral("<%1>").arg(address)
               : QStringLiteral("%1 <%2>").arg(shown, address);
}

// What is read of the message answered; a value that cannot be read counts as absent.
AnsweredMessage ReadAnswered(PMapiWrapper& helper, const Outlook::NameSpacePtr& ns, const Outlook::ItemPtr& message)
{
    Err::Attempt read;
    AnsweredMessage m;
    m.request.sender = helper.GetSenderAddress(message, ns);
    m.request.headers = helper.GetOnePropString(message, MapiTag::PR_TRANSPORT_MESSAGE_HEADERS);
    ReadRecipients(message, m.request.to, m.request.cc);
    m.senderName = helper.GetOneProp(message, MapiTag::PR_SENDER_NAME).toString();
    m.subject = helper.GetOneProp(message, MapiTag::PR_SUBJECT).toString();
    m.messageId = helper.GetOneProp(message, MapiTag::PR_INTERNET_MESSAGE_ID).toString();
    if (message) {
        m.received = message->ReceivedTime();
        m.entryID = message->EntryID();
    }
    return m;
}

// The days within which one sender hears from one template only once.
int ReplyIntervalDays()
{
    const std::optional<int> days = ReadOption(hooks<CoreHooks>(), kOptionAutoreplyReplyIntervalDays);
    return days && *days >= 0 ? *days : kOptionAutoreplyReplyIntervalDays.defaultValue;
}

}  // namespace

classAutoReply::classAutoReply()
    : m_ledger(std::make_unique<clsAutoReplyLedger>(
          gDataPath.isEmpty() ? QString() : QDir(gDataPath).filePath(QStringLiteral("AutoReplies.txt"))))
{
    Err::Attempt guard;
    const QString name = QLatin1String(kTemplateFolderName);
    if (clsFolderCache* folders = EngineFolderCache()) {
        if (folders->FolderExists(name)) {
            m_folder = folders->FindFolder(name);
        } else {
            m_folder = folders->CreateFolder(name);
            if (m_folder) {
                if (Outlook::UserDefinedPropertiesPtr fields = m_folder->UserDefinedProperties())
                    fields->Add(QLatin1String(kTemplateProperty), Outlook::olText);
            }
        }
    } else {
        Err::Raise(Err::ObjectVariableNotSet, QStringLiteral("No folder cache"));
    }
    if (m_folder)
        m_items = m_folder->Items();
    LogPendingError(QStringLiteral("Autoreply: Initialise"));
}

classAutoReply::~classAutoReply() = default;

Outlook::ItemPtr classAutoReply::Template(int32_t ID)
{
    Err::Attempt guard;
    Outlook::ItemPtr found;
    if (m_items)
        found = m_items->Find(QStringLiteral("[OstTemplateID] = ") + Outlook::QuoteFilterValue(QString::number(ID)));
    return found;
}

QString classAutoReply::TemplateDescription(int32_t ID)
{
    Outlook::ItemPtr item = Template(ID);
    if (!item)
        return QString();
    const QString subject = item->Subject();
    if (LogPendingError(QStringLiteral("TemplateDescription (") + QString::number(ID) + QLatin1Char(')')))
        return QString();
    return subject;
}

int32_t classAutoReply::NewTemplateID()
{
    // The tick count as before, kept positive and moved on past identifiers in use.
    int32_t id = int32_t(Win::GetTickCount() & 0x7FFFFFFFu);
    if (id == 0)
        id = 1;
    while (Template(id))
        id = id == INT32_MAX ? 1 : id + 1;
    return id;
}

Outlook::ItemPtr classAutoReply::CreateTemplate()
{
    Err::Attempt guard;
    const QString id = QString::number(NewTemplateID());
    Outlook::ItemPtr found;
    Outlook::ItemPtr item = gOutlook ? gOutlook->CreateItem(Outlook::olMailItem) : nullptr;
    if (!item)
        Err::Raise(Err::ObjectVariableNotSet, QStringLiteral("The mail client cannot make a new item"));
    if (item && !guard.Failed()) {
        if (Outlook::UserPropertyPtr p = item->UserProperties()->Add(QLatin1String(kTemplateProperty), Outlook::olText))
            p->SetValue(id);
        item->SetUnRead(false);
        item->Close(Outlook::olSave);
    }
    if (item && !guard.Failed() && m_folder)
        item->Move(m_folder);
    else if (!m_folder)
        Err::Raise(Outlook::Error::ObjectNotFound, QStringLiteral("There is no template folder"));
    // The moved template, found again by its identifier.
    if (!guard.Failed()) {
        Outlook::ItemsPtr items = m_folder->Items();
        for (int32_t i = 1; items && i <= items->Count() && !found; ++i) {
            Outlook::ItemPtr candidate = items->Item(i);
            Outlook::UserPropertiesPtr props = candidate ? candidate->UserProperties() : nullptr;
            Outlook::UserPropertyPtr p = props ? props->Find(QLatin1String(kTemplateProperty)) : nullptr;
            if (p && p->Value().toString() == id)
                found = candidate;
        }
        if (found)
            found->Display();
    }
    LogPendingError(QStringLiteral("CreateAutoreplyTemplate"));
    return found;
}

void classAutoReply::DeleteTemplate(int32_t ID)
{
    Err::Attempt guard;
    if (Outlook::ItemPtr item = Template(ID))
        item->Delete();
    else
        Err::Raise(Outlook::Error::ObjectNotFound, QStringLiteral("No auto-reply template ") + QString::number(ID));
    LogPendingError(QStringLiteral("DeleteTemplate (") + QString::number(ID) + QLatin1Char(')'));
}

QString classAutoReply::DateNowText(const QDateTime& now)
{
    const QString sep = DateSeparator(QLocale());
    return now.date().toString(QStringLiteral("dd") + sep + QStringLiteral("MM") + sep + QStringLiteral("yyyy"));
}

QString classAutoReply::ReceivedTimeText(const QDateTime& received)
{
    const QLocale locale;
    const QString date = locale.toString(received.date(), QLocale::ShortFormat);
    if (received.time() == QTime(0, 0))
        return date;
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    if (!timeFormat.contains(u's'))
        timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return date + QLatin1Char(' ') + locale.toString(received.time(), timeFormat);
}

QString classAutoReply::ReplaceTemplateField(const QString& text, const QString& field, const QString& value)
{
    QString result = text;
    result.replace(QStringLiteral("<-[") + field + QStringLiteral("]->"), value, Qt::CaseSensitive);
    result.replace(QStringLiteral("&lt;-[") + field + QStringLiteral("]-&gt;"), value, Qt::CaseSensitive);
    return result;
}

bool classAutoReply::SendAutoreply(const Outlook::ItemPtr& SourceMessage, int32_t TemplateID)
{
    Err::Record notWritten;
    {
        Err::Attempt guard;
        notWritten = answer(SourceMessage, TemplateID);
    }
    if (notWritten.number == 0)
        return true;
    Err::Raise(notWritten);
    return false;
}

Err::Record classAutoReply::answer(const Outlook::ItemPtr& SourceMessage, int32_t TemplateID)
{
    PMapiWrapper helper;
    {
        Err::Attempt start;  // a helper that cannot start leaves its reads empty
        helper.Initialize();
    }
    const Outlook::NameSpacePtr ns = gOutlook ? gOutlook->GetNamespace(QStringLiteral("MAPI")) : Outlook::NameSpacePtr();
    const AnsweredMessage message = ReadAnswered(helper, ns, SourceMessage);
    QStringList own;
    {
        Err::Attempt read;  // addresses that cannot be read count as none
        helper.GetMyAddresses(ns, own);
    }
    own.removeAll(QString());
    helper.Uninitialize();

    if (own.isEmpty()) {
        // Without an address of the user's own a reply could name no sender, and the user's own
        // mail could not be told apart from anybody else's.
        if (!m_noOwnAddressSaid)
            Log(QStringLiteral("Autoreply: no auto-reply is sent: the profile has no address of its own"), 0);
        m_noOwnAddressSaid = true;
        return {};
    }
    const QString& sender = message.request.sender;
    AutoReplyDecision decision = DecideAutoReply(message.request, own);
    const int days = ReplyIntervalDays();
    const QDateTime now = Win::Now();
    if (decision.refusal.isEmpty() && m_ledger->RepliedWithin(TemplateID, sender, days, now))
        decision.refusal = QStringLiteral("already answered from this template within %1 days").arg(days);
    if (!decision.refusal.isEmpty()) {
        Log(QStringLiteral("Autoreply not sent to ") + sender + QStringLiteral(": ") + decision.refusal, 0);
        return {};
    }

    // The reply is made in memory and written once, by the send, into Sent Items.
    Outlook::ItemPtr reply;
    if (Outlook::ItemPtr source = Template(TemplateID))
        reply = source->PrepareCopy(ns ? ns->GetDefaultFolder(Outlook::olFolderSentMail) : nullptr);
    else
        Err::Raise(Outlook::Error::ObjectNotFound, QStringLiteral("No auto-reply template ") + QString::number(TemplateID));
    if (reply)
        fillReply(reply, message, decision.ownAddress, own, TemplateID, now);
    // A reply not made whole, or to a recipient without an address, is not sent, and not tried
    // again: it would fail the same way.
    if (reply && !Err::Failed() && !reply->Recipients()->ResolveAll() && !Err::Failed())
        Err::Raise(Outlook::Error::OperationFailed, QStringLiteral("Outlook does not recognize one or more names."));
    if (LogPendingError(QStringLiteral("SendAutoReply")))
        return {};

    // What fails now is a write (the store or the outbox refused it): the message is answered
    // when it is next looked at.
    reply->Send();
    if (Err::Failed()) {
        const Err::Record notWritten = Err::Current();
        LogPendingError(QStringLiteral("SendAutoReply"));
        return notWritten;
    }
    Log(QStringLiteral("Autoreply sent successfully to ") + sender, 0);
    if (!m_ledger->Record(TemplateID, sender, now, days))
        Log(QStringLiteral("SendAutoReply: the record of replies sent could not be written"), 0);
    return {};
}

void classAutoReply::fillReply(const Outlook::ItemPtr& reply, const AnsweredMessage& message, const QString& fromAddress,
                               const QStringList& ownAddresses, int32_t templateID, const QDateTime& now)
{
    const QString& sender = message.request.sender;
    if (Outlook::RecipientsPtr recipients = reply->Recipients()) {
        // Recipients the template holds go out too, but never one of the user's own addresses.
        for (int32_t i = recipients->Count(); i >= 1; --i)
            if (IsOwnAddress(recipients->Item(i)->Address(), ownAddresses))
                recipients->Remove(i);
        recipients->Add(RecipientText(message.senderName, sender));
    }
    reply->SetSenderEmailAddress(fromAddress);
    if (reply->Subject().trimmed().isEmpty())
        reply->SetSubject((QStringLiteral("Auto: ") + message.subject).trimmed());

    QString body = reply->HTMLBody();
    const bool html = !body.isEmpty();
    if (!html)
        body = reply->Body();
    // Values go into an HTML body as text, never as markup.
    const auto fill = [&](const char* field, const QString& value) {
        body = ReplaceTemplateField(body, QLatin1String(field), html ? value.toHtmlEscaped() : value);
    };
    fill("SenderEmail", sender);
    fill("DateNow", DateNowText(now));
    fill("ReceivedSubject", message.subject);
    fill("ReceivedTime", ReceivedTimeText(message.received));
    fill("SenderName", message.senderName);
    if (html)
        reply->SetHTMLBody(body);
    else
        reply->SetBody(body);

    // The reply is no template, and says that it was sent automatically.
    if (Outlook::UserPropertyPtr mark = reply->UserProperties()->Find(QLatin1String(kTemplateProperty)))
        mark->Delete();
    reply->SetInternetHeader(QStringLiteral("Auto-Submitted"), QStringLiteral("auto-replied"));
    const ReplyThread thread = ReplyThreadOf(message.request.headers, message.messageId);
    if (!thread.inReplyTo.isEmpty())
        reply->SetInternetHeader(QStringLiteral("In-Reply-To"), thread.inReplyTo);
    if (!thread.references.isEmpty())
        reply->SetInternetHeader(QStringLiteral("References"), thread.references);
    // One reply per message and template, however often a kill makes the rule answer again.
    reply->SetInternetHeader(QStringLiteral("Message-ID"),
                             AutoReplyMessageId(templateID, message.messageId.isEmpty() ? message.entryID : message.messageId,
                                                sender, fromAddress));
}
