#pragma once
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>

// When an automatic reply may go out. A reply answers a person, never a list, a bulk mailing,
// another automatic message or the user's own mail, so that two responders cannot answer each
// other for ever; and one sender hears from one template at most once per period.

// The header fields of a raw header block, unfolded, in their order: name and value (trimmed).
QList<QPair<QString, QString>> HeaderFields(const QString& block);

// True when address is one of the user's own, in any letter case.
bool IsOwnAddress(const QString& address, const QStringList& ownAddresses);

// Why a message with these headers from this sender, addressed To or Cc to these recipients,
// must not be answered automatically, or empty text when it may be: an Auto-Submitted other than
// "no", Precedence bulk, list or junk, any List- header, an empty return path, an invalid sender,
// a system sender (mailer-daemon, postmaster, owner-*, *-request), one of the user's own
// addresses, or recipients that name none of the user's own addresses (mail to an alias or a
// group the user is only behind, or a blind copy).
QString AutoReplyRefusal(const QString& headers, const QString& sender, const QStringList& recipients,
                         const QStringList& ownAddresses);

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
