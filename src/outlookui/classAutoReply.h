#pragma once
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>

#include "outlookui/AutoReplyPolicy.h"
#include "platform/err/Err.h"
#include "platform/outlook/OutlookTypes.h"

class clsAutoReplyLedger;

// What an auto-reply reads of the message it answers.
struct AnsweredMessage
{
    AutoReplyRequest request;
    QString senderName, subject, messageId, entryID;
    QDateTime received;
};

// The auto-reply templates: mail items in the folder "Autoreply Templates (Ostrel)", each marked
// with its identifier in the text user property "OstTemplateID". A reply is a copy of the
// template, its field markers filled from the message answered, sent to that message's sender.
//
// A reply goes out From the profile's first own address, tied to the message it answers
// (In-Reply-To, References); a profile with no own address sends none. A reply goes only to a
// person who wrote to the user (an own address in To or Cc): lists, bulk mail, automatic
// messages, system senders and the user's own addresses are not answered (see
// AutoReplyPolicy.h), and one sender gets at most one
// reply from one template per period (the option "Autoreply"/"Reply Interval Days", 7 by
// default), remembered across restarts in the data folder's "AutoReplies.txt". The reply to one
// message from one template has one Message-ID, and a message of that Message-ID sent already is
// not sent again: a run killed before that record was written sends no second reply.
class classAutoReply
{
public:
    static constexpr const char* kTemplateFolderName = "Autoreply Templates (Ostrel)";
    static constexpr const char* kTemplateProperty = "OstTemplateID";

    // Settles the template folder: the cached folder of that name, or a new one under the Inbox.
    classAutoReply();
    ~classAutoReply();

    // The template with that identifier, or null.
    Outlook::ItemPtr Template(int32_t ID);
    // The template's subject, or empty text.
    QString TemplateDescription(int32_t ID);
    Outlook::MAPIFolderPtr TemplateFolder() const { return m_folder; }

    // A new, empty template in the template folder, opened in an inspector; null on failure.
    Outlook::ItemPtr CreateTemplate();
    // Deletes the template with that identifier.
    void DeleteTemplate(int32_t ID);

    // Answers SourceMessage's sender from template TemplateID and logs the outcome. Failures are
    // logged; false, with the current error set, when the reply could not be written (the store
    // or the outbox refused the write), so that the caller answers the message again later.
    bool SendAutoreply(const Outlook::ItemPtr& SourceMessage, int32_t TemplateID);

    // A positive identifier that no item of the template folder carries yet.
    int32_t NewTemplateID();

    // The field values as the replies show them: the date alone, with the locale's date
    // separator, and the date with the time (the date alone at midnight).
    static QString DateNowText(const QDateTime& now);
    static QString ReceivedTimeText(const QDateTime& received);
    static QString ReplaceTemplateField(const QString& text, const QString& field, const QString& value);

private:
    // SendAutoreply's work; the failure of the reply's write, or none.
    Err::Record answer(const Outlook::ItemPtr& SourceMessage, int32_t TemplateID);
    // Makes the template's copy the reply to the message: to its sender, from fromAddress, its
    // fields filled, marked as sent automatically and tied to the message.
    static void fillReply(const Outlook::ItemPtr& reply, const AnsweredMessage& message, const QString& fromAddress,
                          const QStringList& ownAddresses, int32_t templateID, const QDateTime& now);

    Outlook::MAPIFolderPtr m_folder;
    Outlook::ItemsPtr m_items;
    std::unique_ptr<clsAutoReplyLedger> m_ledger;
    bool m_noOwnAddressSaid = false;  // a profile without an address of its own is logged once
};
