#pragma once
#include <QString>
#include <cstdint>

#include "platform/outlook/OutlookTypes.h"

// The auto-reply templates: mail items in the folder "Autoreply Templates (Ostrel)", each marked
// with its identifier in the text user property "OstTemplateID". A reply is a copy of the
// template, its field markers filled from the message answered, sent to that message's sender.
class classAutoReply
{
public:
    static constexpr const char* kTemplateFolderName = "Autoreply Templates (Ostrel)";
    static constexpr const char* kTemplateProperty = "OstTemplateID";

    // Settles the template folder: the cached folder of that name, or a new one under the Inbox.
    classAutoReply();

    // The template with that identifier, or null.
    Outlook::ItemPtr Template(int32_t ID);
    // The template's subject, or empty text.
    QString TemplateDescription(int32_t ID);
    Outlook::MAPIFolderPtr TemplateFolder() const { return m_folder; }

    // Answers SourceMessage's sender from template TemplateID and logs the outcome; failures are
    // logged, never passed on.
    void SendAutoreply(const Outlook::ItemPtr& SourceMessage, int32_t TemplateID);

private:
    static QString ReplaceTemplateField(const QString& text, const QString& field, const QString& value);

    Outlook::MAPIFolderPtr m_folder;
    Outlook::ItemsPtr m_items;
};
