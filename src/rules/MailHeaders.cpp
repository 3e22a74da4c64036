/*
 * Turns a raw header block into name and value pairs and draws from them the addresses that the
 * forward marks list. ForwardMarks reads through HeaderFields, so it sees folded headers already
 * joined.
 */
#include "rules/MailHeaders.h"

#include <QRegularExpression>

QList<QPair<QString, QString>> HeaderFields(const QString& block)
{
    QList<QPair<QString, QString>> fields;
    const QStringList lines = block.split(QRegularExpression(QStringLiteral("\r\n|\n")));
    for (const QString& line : lines) {
        if (line.isEmpty())
            break;  // the end of the header block
        if ((line.front() == u' ' || line.front() == u'\t')) {
            // "a@x," continued by " b@x" becomes "a@x, b@x"; a continuation before any field is
            // dropped.
            if (!fields.isEmpty())
                fields.last().second = (fields.last().second + QLatin1Char(' ') + line.trimmed()).trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        // -1 is no colon and 0 an empty name. Later colons stay in the value.
        if (colon <= 0)
            continue;
        fields.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return fields;
}

QStringList ForwardMarks(const QString& headers)
{
    QStringList addresses;
    for (const auto& [name, value] : HeaderFields(headers)) {
        if (name.compare(QLatin1String(kForwardMarkHeader), Qt::CaseInsensitive) != 0)
            continue;
        for (QString address : value.split(u',', Qt::SkipEmptyParts)) {
            address = address.trimmed();
            // "<a@x>" and "a@x" give the same address.
            if (address.startsWith(u'<') && address.endsWith(u'>'))
                address = address.mid(1, address.size() - 2).trimmed();
            if (!address.isEmpty())
                addresses << address;
        }
    }
    return addresses;
}
