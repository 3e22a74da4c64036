#include "outlookui/AutoReplyPolicy.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>

QList<QPair<QString, QString>> HeaderFields(const QString& block)
{
    QList<QPair<QString, QString>> fields;
    const QStringList lines = block.split(QRegularExpression(QStringLiteral("\r\n|\n")));
    for (const QString& line : lines) {
        if (line.isEmpty())
            break;  // the end of the header block
        if ((line.front() == u' ' || line.front() == u'\t')) {
            if (!fields.isEmpty())
                fields.last().second = (fields.last().second + QLatin1Char(' ') + line.trimmed()).trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            continue;
        fields.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return fields;
}

namespace {

// The first word of a structured header value: the text before any ";" or comment, lower case.
QString Keyword(const QString& value)
{
    QString word = value;
    word = word.section(u';', 0, 0);
    word = word.section(u'(', 0, 0);
    return word.trimmed().toLower();
}

bool ValidAddress(const QString& address)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s<>()\\[\\],;:\"]+@[^@\\s<>()\\[\\],;:\"]+\\.[^@\\s<>()\\[\\],;:\"]+$"));
    return pattern.match(address).hasMatch();
}

}  // namespace

bool IsOwnAddress(const QString& address, const QStringList& ownAddresses)
{
    for (const QString& own : ownAddresses)
        if (own.trimmed().compare(address.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString AutoReplyRefusal(const QString& headers, const QString& sender, const QStringList& recipients,
                         const QStringList& ownAddresses)
{
    for (const auto& [name, value] : HeaderFields(headers)) {
        const QString key = name.toLower();
        if (key == QLatin1String("auto-submitted") && Keyword(value) != QLatin1String("no"))
            return QStringLiteral("the message was sent automatically (Auto-Submitted: %1)").arg(value);
        if (key == QLatin1String("precedence")) {
            const QString p = Keyword(value);
            if (p == QLatin1String("bulk") || p == QLatin1String("list") || p == QLatin1String("junk"))
                return QStringLiteral("the message is bulk mail (Precedence: %1)").arg(value);
        }
        if (key.startsWith(QLatin1String("list-")))
            return QStringLiteral("the message came through a mailing list (%1)").arg(name);
        if (key == QLatin1String("return-path")) {
            QString path = value;
            path.remove(u' ');
            if (path == QLatin1String("<>"))
                return QStringLiteral("the message has an empty return path");
        }
    }
    const QString address = sender.trimmed();
    if (!ValidAddress(address))
        return QStringLiteral("the sender's address \"%1\" is not valid").arg(address);
    const QString local = address.section(u'@', 0, 0).toLower();
    if (local == QLatin1String("mailer-daemon") || local == QLatin1String("postmaster") || local.startsWith(QLatin1String("owner-"))
        || local.endsWith(QLatin1String("-request")))
        return QStringLiteral("the sender %1 is a mail system address").arg(address);
    if (IsOwnAddress(address, ownAddresses))
        return QStringLiteral("the sender %1 is one of the user's own addresses").arg(address);
    if (std::none_of(recipients.cbegin(), recipients.cend(), [&](const QString& r) { return IsOwnAddress(r, ownAddresses); }))
        return QStringLiteral("none of the user's own addresses is among the message's recipients (To, Cc)");
    return {};
}

ReplyThread ReplyThreadOf(const QString& headers, const QString& messageId)
{
    static const QRegularExpression identifier(QStringLiteral("<[^<>\\s]+>"));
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
        if (parents.size() == 1)
            thread = parents;
    }
    thread << own.captured();
    // A header line holds 998 characters: the field's name, ": " and one identifier on the first
    // line, a space and one identifier on each folded line. An identifier cannot be broken.
    constexpr qsizetype kLine = 998;
    const auto fits = [](const QString& field, const QString& reference) {
        return field.size() + 2 + reference.size() <= kLine;
    };
    thread.removeIf([&](const QString& reference) { return !fits(QStringLiteral("References"), reference); });
    const QString parent = own.captured();
    return {fits(QStringLiteral("In-Reply-To"), parent) ? parent : QString(), thread.join(u' ')};
}

QString AutoReplyMessageId(int32_t templateID, const QString& answered, const QString& sender, const QString& fromAddress)
{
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
    m_loaded = true;
    if (m_file.isEmpty())
        return;
    QFile in(m_file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return;  // none yet: nobody answered
    QTextStream text(&in);
    while (!text.atEnd()) {
        const QStringList parts = text.readLine().split(u'\t');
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
    return it != m_sent.end() && it->second > now.addDays(-days) && it->second <= now;
}

bool clsAutoReplyLedger::Record(int32_t templateID, const QString& sender, const QDateTime& now, int days)
{
    Load();
    m_sent[{templateID, sender.trimmed().toLower()}] = now;
    return Save(now, days);
}

bool clsAutoReplyLedger::Save(const QDateTime& now, int days)
{
    for (auto it = m_sent.begin(); it != m_sent.end();)
        it = it->second <= now.addDays(-days) ? m_sent.erase(it) : std::next(it);
    if (m_file.isEmpty())
        return true;
    QSaveFile out(m_file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream text(&out);
    for (const auto& [key, when] : m_sent)
        text << key.first << '\t' << key.second << '\t' << when.toString(Qt::ISODate) << '\n';
    text.flush();
    return out.commit();
}
