/*
 * Parses a header block into a list of name and value pairs, with a hash of list iterators for
 * lookup by name, and derives its answers from that table on each call. setMail cuts the block out
 * of a message and passes it to setMailHeaders, which rebuilds list and hash together. Address
 * answers come from angle brackets or from FindAddresses, and IP answers from the digits found in
 * the joined "received" value. The queries leave the table as it is.
 */
#include "junk/ClassMailHeaderReader.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Joins folded values and address lists alike; NumberOfRecipients counts addresses by it.
const QString kCrLf = QStringLiteral("\r\n");
// The atext characters of an address's local part, as one character class.
#define OST_ATEXT "[a-z0-9!#$%&'*+/=?^_`{|}~-]"
// The domain is optional and needs a dot: "y@z" matches as "y@" with an empty group 1.
const QRegularExpression kAddressPattern(
    QStringLiteral(OST_ATEXT "+(?:\\." OST_ATEXT "+)*@((?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9]))?"),
    QRegularExpression::CaseInsensitiveOption);
#undef OST_ATEXT
const QRegularExpression kAngleBrackets(QStringLiteral("<(.*?)>"), QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kIPv4(QStringLiteral("\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}"),
                               QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
// A domain name is at most 253 characters; the pattern is not shown more after an "@".
constexpr qsizetype kDomainWindow = 256;

// Must agree with OST_ATEXT, or the backward walk in FindAddresses would start the match in the
// wrong place.
bool IsAtext(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    // The range test comes first because the cast drops the high byte: U+0121 would turn into
    // 0x21, "!".
    return u < 128 && QByteArrayView("!#$%&'*+/=?^_`{|}~-").contains(char(u));
}

}  // namespace

QList<ClassMailHeaderReader::AddressMatch> ClassMailHeaderReader::FindAddresses(const QString& text)
{
    QList<AddressMatch> out;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(QLatin1Char('@'), from);
        if (at < 0)
            break;
        // Every match before this "@" would have to end at it; the leftmost start is the start of
        // the dotted run of atext before it, not before where the search stands.
        qsizetype start = at;
        while (start > from && IsAtext(text[start - 1])) {
            --start;
            while (start > from && IsAtext(text[start - 1]))
                --start;
            // A dot is crossed only when atext stands before it: "a.b@" is walked back to "a", but
            // "a..b@" stops at "b".
            if (start - 1 > from && text[start - 1] == QLatin1Char('.') && IsAtext(text[start - 2]))
                --start;
        }
        if (start < at && text[start] == QLatin1Char('.'))
            ++start;
        if (start == at) {
            from = at + 1;
            continue;
        }
        // The cut keeps the copy short; taking the whole remaining text at each "@" would make
        // "a@a@a@..." quadratic.
        const QString window = text.mid(start, at - start + 1 + kDomainWindow);
        const QRegularExpressionMatch m =
            kAddressPattern.match(window, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch()) {
            from = at + 1;
            continue;
        }
        out.append({m.captured(0), m.captured(1)});
        from = start + m.capturedEnd(0);
    }
    return out;
}

QString ClassMailHeaderReader::ExtractEmailAddresses(const QString& text)
{
    QStringList found;
    for (const AddressMatch& m : FindAddresses(text))
        found << m.address;
    return found.join(kCrLf).toLower();
}

void ClassMailHeaderReader::setMail(const QString& text)
{
    // Compares with the last message only, so a block set directly through setMailHeaders in
    // between stays in place.
    if (text == m_mail)
        return;
    m_mail = text;
    qsizetype end = text.indexOf(QStringLiteral("\r\n\r\n"));
    if (end < 0)
        end = text.indexOf(QStringLiteral("\n\n"));
    // An empty block is passed on as well, which clears the table of the previous message.
    setMailHeaders(end < 0 ? QString() : text.left(end));
}

void ClassMailHeaderReader::setMailHeaders(const QString& block)
{
    m_headers = block;
    m_entries.clear();
    m_index.clear();
    // One CR LF anywhere makes it the separator for the whole block; a bare LF then stays inside
    // its line.
    const QStringList lines = block.split(block.contains(kCrLf) ? kCrLf : QStringLiteral("\n"));
    QString current;
    for (const QString& line : lines) {
        QString text = line;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // A line opens a header only if its first blank directly follows its first colon.
        // "X-Note:no-blank" and folded lines fail this and continue the header before them.
        if (colon >= 0 && line.indexOf(QLatin1Char(' ')) == colon + 1) {
            current = line.left(colon).toLower();
            text = line.mid(colon + 1);
        }
        // Lines ahead of the first header have nothing to continue and are dropped.
        if (current.isEmpty())
            continue;
        const auto found = m_index.constFind(current);
        if (found == m_index.cend()) {
            m_index.insert(current, m_entries.insert(m_entries.end(), {current, text}));
        } else {
            // Repeated headers and folded lines both end up here. Splicing moves the entry to the
            // end without invalidating the iterator held in the hash, which is why the table is a
            // std::list.
            const Entries::iterator entry = found.value();
            entry->second += kCrLf + text;
            m_entries.splice(m_entries.end(), m_entries, entry);
        }
    }
}

// A stored value starts with the blank after its colon, so an empty result means the header is
// absent.
QString ClassMailHeaderReader::value(const QString& lowerName) const
{
    const auto found = m_index.constFind(lowerName);
    return found == m_index.cend() ? QString() : found.value()->second;
}

QStringList ClassMailHeaderReader::MailHeadersArray() const
{
    QStringList out;
    for (const auto& [name, text] : m_entries)
        out << name + QStringLiteral(": ") + text;
    return out;
}

QString ClassMailHeaderReader::HeaderItem(const QString& ItemName) const
{
    QString name = ItemName;
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return value(name.toLower());
}

QStringList ClassMailHeaderReader::bracketed(const QString& text)
{
    QStringList out;
    QRegularExpressionMatchIterator it = kAngleBrackets.globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

QString ClassMailHeaderReader::FromSMTPAddress() const
{
    const QString sender = value(QStringLiteral("from"));
    const QStringList inside = bracketed(sender);
    // Bracketed text is returned as written, while the fallback is lower-cased and may hold
    // several addresses.
    return inside.isEmpty() ? ExtractEmailAddresses(sender) : inside.last();
}

QString ClassMailHeaderReader::MailTo() const
{
    const QString to = value(QStringLiteral("to"));
    const QStringList inside = bracketed(to);
    return inside.isEmpty() ? ExtractEmailAddresses(to) : inside.join(kCrLf);
}

QString ClassMailHeaderReader::cc() const
{
    return ExtractEmailAddresses(value(QStringLiteral("cc")));
}

QString ClassMailHeaderReader::ReadEmailAddressHeader(const QString& sHeader) const
{
    return ExtractEmailAddresses(value(sHeader));
}

int16_t ClassMailHeaderReader::NumberOfRecipients() const
{
    QStringList present;
    for (const QString& list : {MailTo(), cc()})
        if (!list.isEmpty())
            present << list;
    if (present.isEmpty())
        return 0;
    // Addresses are one more than the separators: one in To and two in Cc join with two CR LF,
    // giving 3. Empty lists were left out above, as they would count as one.
    const qsizetype n = present.join(kCrLf).count(kCrLf) + 1;
    return int16_t(std::min<qsizetype>(n, INT16_MAX));
}

QStringList ClassMailHeaderReader::receivedAddresses() const
{
    QStringList out;
    QRegularExpressionMatchIterator it = kIPv4.globalMatch(value(QStringLiteral("received")));
    while (it.hasNext())
        out << it.next().captured(0);
    return out;
}

QString ClassMailHeaderReader::FirstReceivedFromIP() const
{
    const QStringList found = receivedAddresses();
    // Mail servers put their "Received" line on top, so the last address belongs to the earliest
    // hop.
    return found.isEmpty() ? QString() : found.last();
}

int16_t ClassMailHeaderReader::IPHopCount() const
{
    const QStringList found = receivedAddresses();
    return int16_t(std::min<qsizetype>(QSet<QString>(found.begin(), found.end()).size(), INT16_MAX));
}

QString ClassMailHeaderReader::IPTrail() const
{
    QStringList distinct = receivedAddresses();
    // Keeps the first occurrence of each address. For A, B, A this leaves A, B and the trail
    // starts at B, although FirstReceivedFromIP gives A.
    distinct.removeDuplicates();
    if (distinct.isEmpty())
        return QStringLiteral("No IP trail found");
    QString trail = QStringLiteral("(Source)") + distinct.last();
    for (qsizetype i = distinct.size() - 2; i >= 0; --i)
        trail += QStringLiteral(" -> ") + distinct[i];
    return trail;
}
