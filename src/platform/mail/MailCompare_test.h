/*
 * Walks two messages field by field and collects a readable line for each mismatch. Note asks an
 * Alike overload whether two values match and, only when they do not, has the Text overloads print
 * both. The list templates call the same overloads for their elements, so an element type needs a
 * Text overload, and an Alike overload where == is missing or too loose.
 */
#pragma once
// Whether two parsed messages are alike, value by value. Free of GoogleTest, so that the fuzz
// targets share it with the tests.
#include "platform/mail/MailImport.h"

#include <QDateTime>
#include <QStringList>

namespace MailTesting {

namespace compare {

inline QString Text(const QString& text)
{
    return text.isNull() ? QStringLiteral("(null)") : '"' + text + '"';
}
inline QString Text(const QByteArray& bytes)
{
    // The listed characters stay readable. The percent sign is not among them, so a literal one
    // prints as %25 and cannot be mistaken for an escape.
    return '"' + QString::fromLatin1(bytes.toPercentEncoding(" !\"#$&'()*+,/:;<=>?@[\\]^`{|}~\r\n")) + '"';
}
inline QString Text(qint64 number)
{
    return QString::number(number);
}
inline QString Text(const QDateTime& time)
{
    return time.isValid() ? time.toString(Qt::ISODate) : QStringLiteral("(invalid)");
}
inline QString Text(const Outlook::ParsedAddress& a)
{
    return Text(a.name) + " <" + a.address + '>';
}
inline QString Text(const Outlook::ParsedAttachment& a)
{
    return Text(a.fileName) + ' ' + a.mimeType + " cid " + Text(a.contentId) + (a.inlinePart ? " inline " : " ") +
           Text(a.data);
}
inline QString Text(const QPair<QString, QString>& field)
{
    return field.first + ": " + Text(field.second);
}
// Overloads for element types must stand above this template: argument-dependent lookup does not
// search this namespace for Outlook or Qt types.
template <typename T>
QString Text(const QList<T>& list)
{
    QStringList items;
    for (const T& item : list)
        items << Text(item);
    return '{' + items.join(QStringLiteral(", ")) + '}';
}

template <typename T>
bool Alike(const T& a, const T& b)
{
    return a == b;
}
// The same instant, written with the same offset (or both invalid).
inline bool Alike(const QDateTime& a, const QDateTime& b)
{
    if (a.isValid() != b.isValid())
        return false;
    // 12:00 at +02:00 and 10:00 at UTC are one instant but differ here; milliseconds are not
    // compared.
    return !a.isValid() || (a.toSecsSinceEpoch() == b.toSecsSinceEpoch() && a.offsetFromUtc() == b.offsetFromUtc());
}
inline bool Alike(const Outlook::ParsedAddress& a, const Outlook::ParsedAddress& b)
{
    // QString's == takes null and empty as equal, so the name's nullness is compared separately.
    return a.name == b.name && a.name.isNull() == b.name.isNull() && a.address == b.address;
}
inline bool Alike(const Outlook::ParsedAttachment& a, const Outlook::ParsedAttachment& b)
{
    return a.fileName == b.fileName && a.mimeType == b.mimeType && a.data == b.data && a.contentId == b.contentId &&
           a.inlinePart == b.inlinePart;
}
// Order counts, and elements go through Alike so that its stricter overloads apply inside lists
// too.
template <typename T>
bool Alike(const QList<T>& a, const QList<T>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!Alike(a[i], b[i]))
            return false;
    return true;
}

template <typename T>
void Note(QStringList& differences, const char* what, const T& a, const T& b)
{
    // One arg call fills all three places at once, so a %2 inside a printed value is not taken for
    // a placeholder.
    if (!Alike(a, b))
        differences << QStringLiteral("%1: %2 against %3").arg(QLatin1String(what), Text(a), Text(b));
}

}  // namespace compare

// One line for each value in which the two messages differ, naming it and giving both; empty
// when they are alike.
inline QStringList MessageDifferences(const Outlook::ParsedMessage& a, const Outlook::ParsedMessage& b)
{
    using compare::Note;
    QStringList differences;
    Note(differences, "raw headers", a.rawHeaders, b.rawHeaders);
    Note(differences, "subject", a.subject, b.subject);
    Note(differences, "sender", a.sender, b.sender);
    Note(differences, "to", a.to, b.to);
    Note(differences, "cc", a.cc, b.cc);
    Note(differences, "bcc", a.bcc, b.bcc);
    Note(differences, "reply-to", a.replyTo, b.replyTo);
    Note(differences, "sent on", a.sentOn, b.sentOn);
    Note(differences, "received", a.received, b.received);
    Note(differences, "body", a.body, b.body);
    Note(differences, "HTML body", a.htmlBody, b.htmlBody);
    Note(differences, "attachments", a.attachments, b.attachments);
    // Converted to qint64 to reach the number overload of Text; a set flag prints as 1.
    Note<qint64>(differences, "importance", a.importance, b.importance);
    Note<qint64>(differences, "read receipt", a.readReceiptRequested, b.readReceiptRequested);
    Note(differences, "message id", a.messageId, b.messageId);
    Note(differences, "size", a.size, b.size);
    Note(differences, "extra headers", a.extraHeaders, b.extraHeaders);
    Note(differences, "warnings", a.warnings, b.warnings);
    return differences;
}

}  // namespace MailTesting
