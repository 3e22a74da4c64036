#pragma once
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>

#include "rules/MailHeaders.h"

// When an automatic reply may go out. A reply answers a person, never a list, a bulk mailing,
// another automatic message or the user's own mail, so that two responders cannot answer each
// other for ever; and one sender hears from one template at most once per period.

// True when address is one of the user's own, in any letter case.
bool IsOwnAddress(const QString& address, const QStringList& ownAddresses);

// True when address is a mail system's own rather than a person's: a local part (unquoted, in any
// letter case) mailer-daemon, postmaster, listserv or majordomo, one beginning "owner-", or one
// containing "-request".
bool IsSystemAddress(const QString& address);

// What the decision reads of a message: its raw header block, the address a reply would go to
// (the sender), and the addresses of its To and Cc recipients in their order.
struct AutoReplyRequest
{
    QString headers;
    QString sender;
    QStringList to, cc;
};

struct AutoReplyDecision
{
    // Why the message must not be answered automatically; empty when it may be.
    QString refusal;
    // The user's own address the message was sent to, as the user spells it: the first named in
    // To, then Cc, then Resent-To and Resent-Cc (mail a resend redirected to the user).
    QString ownAddress;
};

// Whether a message may be answered automatically. It may not be when it says it was sent
// automatically (an Auto-Submitted other than "no") or asks for no automatic reply
// (X-Auto-Response-Suppress naming All or OOF), is bulk or list mail (Precedence bulk, list or
// junk, any List- header), comes from an invalid address, a mail system or one of the user's own
// addresses, has a return path that is empty, a mail system's or one of the user's own, or names
// none of the user's own addresses among its recipients (mail to an alias or a group the user is
// only behind, or a blind copy).
AutoReplyDecision DecideAutoReply(const AutoReplyRequest& message, const QStringList& ownAddresses);

// The header fields that tie a reply to the message it answers: In-Reply-To names the message,
// References its thread (its own References, else a single In-Reply-To, then the message). Both
// empty when the message has no identifier. An identifier too long for a header line of 998
// characters is left out (In-Reply-To then stays empty); References holds the others, separated
// by spaces, and is folded between them when written.
struct ReplyThread
{
    QString inReplyTo;
    QString references;
};
ReplyThread ReplyThreadOf(const QString& headers, const QString& messageId);

// The Message-ID of the reply to one message from one template: the same for every attempt, so
// that a reply sent again after an interruption replaces the first instead of going out twice.
// answered is the message's own identifier, or anything else that stays the same for it.
QString AutoReplyMessageId(int32_t templateID, const QString& answered, const QString& sender, const QString& fromAddress);

// The replies sent lately: when each (template, sender) was last answered. Kept in a file, so
// that a restart does not answer the same sender again; entries older than the period are dropped
// when the file is written. Without a file the record lives in memory only.
class clsAutoReplyLedger
{
public:
    explicit clsAutoReplyLedger(const QString& file = {});

    // True when that sender was answered from that template less than days ago.
    bool RepliedWithin(int32_t templateID, const QString& sender, int days, const QDateTime& now);
    // Notes a reply sent now and writes the record; false when the file could not be written.
    bool Record(int32_t templateID, const QString& sender, const QDateTime& now, int days);

private:
    using Key = std::pair<int32_t, QString>;
    void Load();
    bool Save(const QDateTime& now, int days);

    QString m_file;
    bool m_loaded = false;
    std::map<Key, QDateTime> m_sent;
};
