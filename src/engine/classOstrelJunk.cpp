// The blocked-sender list (table "Spam Senders").
#include "core/clsLogFile.h"
#include "engine/classOstrel.h"
#include "junk/windows/frmBlockedSenders.h"
#include "platform/err/Err.h"
#include "platform/outlook/Item.h"
#include "store/classRulesDatabase.h"

// Keeps the table of blocked sender addresses and answers whether a sender is in it. The versions
// that take an item find its address with FindSender and hand it to the versions that take an
// address, which pass it to the SQL as a parameter, so quotes in an address need no escaping.
// Addresses are stored and looked up exactly as given, padding included.
void classOstrel::AddJunkSender(const Outlook::ItemPtr& junkItem)
{
    const QString sender = FindSender(junkItem);
    if (sender.trimmed().isEmpty()) {
        logLine(QStringLiteral("Couldn't determine the sender of the email.  Cannot add to Junk list."), 0);
        return;
    }
    // The trimmed copy serves only the blank test; the address goes on untrimmed, as
    // RemoveJunkSender and IsJunkSenderMsg pass it too.
    AddJunkSenderEmail(sender);
}

void classOstrel::RemoveJunkSender(const Outlook::ItemPtr& junkItem)
{
    const QString sender = FindSender(junkItem);
    if (sender.trimmed().isEmpty()) {
        logLine(QStringLiteral("Ostrel->RemoveJunkSender: Couldn't determine the sender of the email.  Cannot "
                               "remove from Junk list."),
                4);
        return;
    }
    RemoveJunkSenderEmail(sender);
}

void classOstrel::AddJunkSenderEmail(const QString& EmailAddress)
{
    Err::Attempt guard;
    // An address already listed fails on the table's key; the gateway logs it.
    m_rulesDatabase->RunCommand(QStringLiteral("INSERT INTO [Spam Senders] (EmailAddress) VALUES (?);"), {EmailAddress});
}

void classOstrel::RemoveJunkSenderEmail(const QString& EmailAddress)
{
    Err::Attempt guard;
    m_rulesDatabase->RunCommand(QStringLiteral("DELETE FROM [Spam Senders] WHERE EmailAddress=?;"), {EmailAddress});
}

bool classOstrel::IsJunkSender(const QString& strSender)
{
    Err::Attempt guard;
    if (strSender.isEmpty())
        return false;
    bool found = false;
    // A query that yields no recordset, for instance because the table is gone, leaves found
    // false: a failed look-up reads as "not blocked".
    if (Jet::RecordsetPtr rs = m_rulesDatabase->GetRS(
            QStringLiteral("SELECT EmailAddress FROM [Spam Senders] WHERE EmailAddress=?;"), {strSender})) {
        found = !rs->Eof();
        rs->Close();
    }
    return found;
}

bool classOstrel::IsJunkSenderMsg(const Outlook::ItemPtr& theItem)
{
    return IsJunkSender(FindSender(theItem));
}

void classOstrel::EditBlockedSenders()
{
    Err::Attempt guard;
    frmBlockedSenders window;
    window.EditBlockedSenders(*this);
}
