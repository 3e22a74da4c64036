/*
 * Decides whether a message may be answered automatically and from which of the user's addresses,
 * builds the reply's threading headers and message ID, and remembers who was answered.
 * DecideAutoReply checks the headers first, then the sender, then the recipients, and stops at the
 * first reason to refuse. The ledger is separate: the decision does not consult it, so a caller
 * has to ask RepliedWithin and call Record itself. The ledger reads its file once, on first use,
 * and Record writes it out again whole.
 */
#include "outlookui/AutoReplyPolicy.h"

#include "platform/mail/MailImport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

namespace {

// The first word of a structured header value: the text before any ";" or comment, lower case.
QString Keyword(const QString& value)
{
    // For example "Auto-Replied; x=1 (note)" gives "auto-replied".
    QString word = value;
    word = word.section(u';', 0, 0);
    word = word.section(u'(', 0, 0);
    return word.trimmed().toLower();
}

// local@domain, the domain of two labels at least, the local part a run of characters that need
// no quotes or a quoted string (RFC 5322 3.4.1) without control characters.
bool ValidAddress(const QString& address)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(?:[^@\s<>()\[\],;:"\\]+|"(?:[^"\\\x00-\x1F\x7F]|\\[\x20-\x7E])*")@[^@\s<>()\[\],;:"\\]+\.[^@\s<>()\[\],;:"\\]+$)"));
    return pattern.match(address).hasMatch();
}

// The local part of an address, its quotes and escapes taken away, in lower case.
QString LocalPart(const QString& address)
{
    // The last "@" is the separator, since a quoted local part may hold one itself. Without any
    // "@" the index is -1 and left() returns the whole text, so a bare "MAILER-DAEMON" in a return
    // path is still recognised.
    QString local = address.left(address.lastIndexOf(u'@'));
    if (local.size() >= 2 && local.startsWith(u'"') && local.endsWith(u'"')) {
        local = local.mid(1, local.size() - 2);
        static const QRegularExpression escaped(QStringLiteral(R"(\\(.))"));
        // Each backslash pair becomes its second character. With the quotes gone as well, a quoted
        // spelling of "postmaster" is compared like the plain one.
        local.replace(escaped, QStringLiteral("\\1"));
    }
    return local.toLower();
}

// The user's own address equal to address, as the user spells it; empty when there is none.
QString OwnSpelling(const QString& address, const QStringList& ownAddresses)
{
    // A blank entry that meets a blank address also gives an empty text, which the callers read as
    // no match.
    for (const QString& own : ownAddresses)
        if (own.trimmed().compare(address.trimmed(), Qt::CaseInsensitive) == 0)
            return own.trimmed();
    return {};
}

// The addresses of an address list header's value (groups, quoted names and comments allowed).
QStringList AddressesOf(const QString& list)
{
    QStringList addresses;
    // The list is wrapped as the To field of a tiny message, so the mail parser handles groups,
    // quoted names and comments; the empty line ends the header.
    for (const Outlook::ParsedAddress& a : Outlook::ParseMessage(("To: " + list + "\r\n\r\n").toUtf8()).to)
        addresses << a.address;
    return addresses;
}

// The first of the user's own addresses among the recipients, in the order a reply is sent from.
QString NamedOwnAddress(const AutoReplyRequest& message, const QStringList& ownAddresses)
{
    // The order of the message's addresses decides which own address wins, not the order of the
    // user's list.
    const auto firstOwn = [&](const QStringList& addresses) {
        for (const QString& a : addresses)
            if (const QString own = OwnSpelling(a, ownAddresses); !own.isEmpty())
                return own;
        return QString();
    };
    for (const QStringList* list : {&message.to, &message.cc})
        if (const QString own = firstOwn(*list); !own.isEmpty())
            return own;
    const QList<QPair<QString, QString>> fields = HeaderFields(message.headers);
    // The names form the outer loop so that every Resent-To field is searched before the first
    // Resent-Cc, whatever their order in the headers.
    for (const char* name : {"resent-to", "resent-cc"})
        for (const auto& [field, value] : fields)
            if (field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                if (const QString own = firstOwn(AddressesOf(value)); !own.isEmpty())
                    return own;
    return {};
}

// Why a header field keeps the message from being answered; empty when it does not.
QString HeaderRefusal(const QString& name, const QString& value, const QStringList& ownAddresses)
{
    const QString key = name.toLower();
    // Anything except "no" refuses, an empty value included; "no; x=1" passes because only the
    // keyword counts.
    if (key == QLatin1String("auto-submitted") && Keyword(value) != QLatin1String("no"))
        return QStringLiteral("the message was sent automatically (Auto-Submitted: %1)").arg(value);
    if (key == QLatin1String("x-auto-response-suppress")) {
        // The value is a comma-separated list, so "DR, OOF" refuses because of its second entry
        // while "DR" alone does not.
        for (const QString& flag : value.split(u','))
            if (const QString f = flag.trimmed().toLower(); f == QLatin1String("all") || f == QLatin1String("oof"))
                return QStringLiteral("the sender asked for no automatic reply (X-Auto-Response-Suppress: %1)").arg(value);
    }
    if (key == QLatin1String("precedence")) {
        const QString p = Keyword(value);
        if (p == QLatin1String("bulk") || p == QLatin1String("list") || p == QLatin1String("junk"))
            return QStringLiteral("the message is bulk mail (Precedence: %1)").arg(value);
    }
    if (key.startsWith(QLatin1String("list-")))
        return QStringLiteral("the message came through a mailing list (%1)").arg(name);
    if (key == QLatin1String("return-path")) {
        // A comment and the angle brackets are removed first, so "<>" becomes empty. Bounce
        // messages carry that empty path, and answering them could start a mail loop.
        QString path = value.section(u'(', 0, 0).trimmed();
        if (path.startsWith(u'<') && path.endsWith(u'>'))
            path = path.mid(1, path.size() - 2).trimmed();
        if (path.isEmpty())
            return QStringLiteral("the message has an empty return path");
        if (IsSystemAddress(path))
            return QStringLiteral("the return path %1 is a mail system address").arg(path);
        if (!OwnSpelling(path, ownAddresses).isEmpty())
            return QStringLiteral("the return path %1 is one of the user's own addresses").arg(path);
    }
    return {};
}

}  // namespace

bool IsOwnAddress(const QString& address, const QStringList& ownAddresses)
{
    return !OwnSpelling(address, ownAddresses).isEmpty();
}

bool IsSystemAddress(const QString& address)
{
    const QString local = LocalPart(address.trimmed());
    for (const char* system : {"mailer-daemon", "postmaster", "listserv", "majordomo"})
        if (local == QLatin1String(system))
            return true;
    return local.startsWith(QLatin1String("owner-")) || local.contains(QLatin1String("-request"));
}

// The result holds either a reason and no address, or an empty reason and the address to reply
// from. When several reasons apply, the one found first is reported, and among the headers that
// follows their order in the message.
AutoReplyDecision DecideAutoReply(const AutoReplyRequest& message, const QStringList& ownAddresses)
{
    for (const auto& [name, value] : HeaderFields(message.headers))
        if (QString refusal = HeaderRefusal(name, value, ownAddresses); !refusal.isEmpty())
            return {refusal, {}};
    const QString address = message.sender.trimmed();
    if (!ValidAddress(address))
        return {QStringLiteral("the sender's address \"%1\" is not valid").arg(address), {}};
    if (IsSystemAddress(address))
        return {QStringLiteral("the sender %1 is a mail system address").arg(address), {}};
    if (IsOwnAddress(address, ownAddresses))
        return {QStringLiteral("the sender %1 is one of the user's own addresses").arg(address), {}};
    // A message that names none of the user's addresses, such as one received as a blind copy, is
    // not answered.
    const QString own = NamedOwnAddress(message, ownAddresses);
    if (own.isEmpty())
        return {QStringLiteral("none of the user's own addresses is among the message's recipients "
                               "(To, Cc, Resent-To, Resent-Cc)"),
                {}};
    return {{}, own};
}

ReplyThread ReplyThreadOf(const QString& headers, const QString& messageId)
{
    static const QRegularExpression identifier(QStringLiteral("<[^<>\\s]+>"));
    // A message ID passed by the caller goes before the one in the headers. For each field read
    // below, the first one with a value is used and later repeats are ignored.
    QString id = messageId.trimmed();
    QString references, inReplyTo;
    for (const auto& [name, value] : HeaderFields(headers)) {
        const QString key = name.toLower();
        if (key == QLatin1String("message-id") && id.isEmpty())
            id = value;
        else if (key == QLatin1String("references") && references.isEmpty())
            references = value;
        else if (key == QLatin1String("in-reply-to") && inReplyTo.isEmpty())
            inReplyTo = value;
    }
    // Without an identifier in angle brackets there is nothing to refer to, so both results stay
    // empty, even if the message has References.
    const QRegularExpressionMatch own = identifier.match(id);
    if (!own.hasMatch())
        return {};
    QStringList thread;
    for (auto it = identifier.globalMatch(references); it.hasNext();)
        thread << it.next().captured();
    if (thread.isEmpty()) {
        QStringList parents;
        for (auto it = identifier.globalMatch(inReplyTo); it.hasNext();)
            parents << it.next().captured();
        // In-Reply-To stands in for missing References only when it names exactly one message;
        // several parents do not form one chain, and the reply then refers to the answered message
        // alone.
        if (parents.size() == 1)
            thread = parents;
    }
    // The answered message goes last, after its ancestors.
    thread << own.captured();
    // A header line holds 998 characters: the field's name, ": " and one identifier on the first
    // line, a space and one identifier on each folded line. An identifier cannot be broken.
    constexpr qsizetype kLine = 998;
    const auto fits = [](const QString& field, const QString& reference) {
        // "References" has 10 characters, which leaves 998 - 10 - 2 = 986 for an identifier;
        // "In-Reply-To" has 11 and leaves 985. An identifier of 986 characters therefore appears
        // in the references while the parent stays empty.
        return field.size() + 2 + reference.size() <= kLine;
    };
    thread.removeIf([&](const QString& reference) { return !fits(QStringLiteral("References"), reference); });
    const QString parent = own.captured();
    return {fits(QStringLiteral("In-Reply-To"), parent) ? parent : QString(), thread.join(u' ')};
}

QString AutoReplyMessageId(int32_t templateID, const QString& answered, const QString& sender, const QString& fromAddress)
{
    // The ID depends only on the arguments, so the same template, answered message and sender give
    // the same ID again. The line breaks keep the parts apart: template 1 with "23" differs from
    // template 12 with "3". The sender's letter case and outer spaces do not matter.
    const QByteArray key = QString::number(templateID).toUtf8() + '\n' + answered.toUtf8() + '\n' + sender.trimmed().toLower().toUtf8();
    const QString domain = fromAddress.contains(u'@') ? fromAddress.section(u'@', -1) : QStringLiteral("localhost");
    return QStringLiteral("<autoreply.%1@%2>")
        .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()), domain);
}

clsAutoReplyLedger::clsAutoReplyLedger(const QString& file) : m_file(file) {}

void clsAutoReplyLedger::Load()
{
    if (m_loaded)
        return;
    // Set before the file is opened, so a missing or unreadable file is not tried again and later
    // calls work from memory. An empty file name means the ledger lives in memory only.
    m_loaded = true;
    if (m_file.isEmpty())
        return;
    QFile in(m_file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return;  // none yet: nobody answered
    QTextStream text(&in);
    while (!text.atEnd()) {
        const QStringList parts = text.readLine().split(u'\t');
        // A line is template ID, sender and ISO time, separated by tabs. Lines of another shape,
        // or with a bad number or time, are ignored.
        if (parts.size() != 3)
            continue;
        bool ok = false;
        const int32_t id = parts[0].toInt(&ok);
        const QDateTime when = QDateTime::fromString(parts[2], Qt::ISODate);
        if (ok && when.isValid())
            m_sent[{id, parts[1].toLower()}] = when;
    }
}

bool clsAutoReplyLedger::RepliedWithin(int32_t templateID, const QString& sender, int days, const QDateTime& now)
{
    Load();
    const auto it = m_sent.find({templateID, sender.trimmed().toLower()});
    // With 7 days and now at noon on the 10th, a reply sent after noon on the 3rd counts and one
    // at exactly that time does not. Times later than now do not count either, so a clock that
    // once ran ahead cannot hold replies back.
    return it != m_sent.end() && it->second > now.addDays(-days) && it->second <= now;
}

bool clsAutoReplyLedger::Record(int32_t templateID, const QString& sender, const QDateTime& now, int days)
{
    Load();
    // Memory is updated before the file, so the reply is remembered by this object even when false
    // is returned because saving failed.
    m_sent[{templateID, sender.trimmed().toLower()}] = now;
    return Save(now, days);
}

bool clsAutoReplyLedger::Save(const QDateTime& now, int days)
{
    // Drops entries by the same limit RepliedWithin uses, so those removed would no longer count
    // for this number of days. It also runs without a file, which keeps the memory from growing.
    for (auto it = m_sent.begin(); it != m_sent.end();)
        it = it->second <= now.addDays(-days) ? m_sent.erase(it) : std::next(it);
    if (m_file.isEmpty())
        return true;
    // QSaveFile replaces the old ledger only on commit, so a failed write leaves the previous file
    // in place.
    QSaveFile out(m_file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream text(&out);
    for (const auto& [key, when] : m_sent)
        text << key.first << '\t' << key.second << '\t' << when.toString(Qt::ISODate) << '\n';
    // The stream buffers its text, which has to reach the file before commit.
    text.flush();
    return out.commit();
}
