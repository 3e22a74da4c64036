#include "outlookui/classAutoReply.h"

#include <QLocale>

#include "core/ErrorTrap.h"
#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "platform/err/Err.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/Clock.h"
#include "store/clsFolderCache.h"
#include "store/modStoreGlobals.h"

classAutoReply::classAutoReply()
{
    Err::Attempt guard;
    const QString name = QLatin1String(kTemplateFolderName);
    if (gFolderCache) {
        if (gFolderCache->FolderExists(name)) {
            m_folder = gFolderCache->FindFolder(name);
        } else {
            m_folder = gFolderCache->CreateFolder(name);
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

QString classAutoReply::ReplaceTemplateField(const QString& text, const QString& field, const QString& value)
{
    QString result = text;
    result.replace(QStringLiteral("<-[") + field + QStringLiteral("]->"), value, Qt::CaseSensitive);
    result.replace(QStringLiteral("&lt;-[") + field + QStringLiteral("]-&gt;"), value, Qt::CaseSensitive);
    return result;
}

void classAutoReply::SendAutoreply(const Outlook::ItemPtr& SourceMessage, int32_t TemplateID)
{
    Err::Attempt guard;
    PMapiWrapper helper;
    {
        Err::Attempt start;  // a helper that cannot start leaves its reads empty
        helper.Initialize();
    }

    Outlook::ItemPtr reply;
    if (Outlook::ItemPtr source = Template(TemplateID))
        reply = source->Copy();
    else
        Err::Raise(Outlook::Error::ObjectNotFound, QStringLiteral("No auto-reply template ") + QString::number(TemplateID));

    Outlook::NameSpacePtr ns = gOutlook ? gOutlook->GetNamespace(QStringLiteral("MAPI")) : Outlook::NameSpacePtr();
    if (reply && SourceMessage) {
        if (Outlook::RecipientsPtr recipients = reply->Recipients())
            recipients->Add(SourceMessage->SenderEmailAddress());
        QString body = reply->HTMLBody();
        const bool html = !body.isEmpty();
        if (!html)
            body = reply->Body();
        body = ReplaceTemplateField(body, QStringLiteral("SenderEmail"), helper.GetSenderAddress(SourceMessage, ns));
        body = ReplaceTemplateField(body, QStringLiteral("DateNow"), Win::Now().date().toString(QStringLiteral("dd/MM/yyyy")));
        body = ReplaceTemplateField(body, QStringLiteral("ReceivedSubject"),
                                    helper.GetOneProp(SourceMessage, MapiTag::PR_SUBJECT).toString());
        body = ReplaceTemplateField(body, QStringLiteral("ReceivedTime"),
                                    QLocale().toString(SourceMessage->ReceivedTime(), QLocale::ShortFormat));
        body = ReplaceTemplateField(body, QStringLiteral("SenderName"),
                                    helper.GetOneProp(SourceMessage, MapiTag::PR_SENDER_NAME).toString());
        if (html)
            reply->SetHTMLBody(body);
        else
            reply->SetBody(body);
    }
    LogPendingError(QStringLiteral("SendAutoReply"));

    if (reply)
        reply->Send();
    else
        Err::Raise(Outlook::Error::ObjectNotFound, QStringLiteral("No reply to send"));
    if (guard.Failed()) {
        LogPendingError(QStringLiteral("SendAutoReply"));
        if (reply)
            reply->Delete();
    } else if (gLog) {
        gLog->AddLog(QStringLiteral("Autoreply sent successfully to ") + helper.GetSenderAddress(SourceMessage, ns), 0);
    }
    helper.Uninitialize();
}
