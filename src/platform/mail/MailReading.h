#pragma once
#include "platform/mail/MailImport.h"
#include "platform/mail/MailMime.h"
#include "platform/mail/MimeWalker.h"

// The two readings of a message. Most mail goes through GMime's message object and the walk
// over its MIME tree; a plain single-part text message, which is most of a busy inbox's mail,
// is read from its header block directly (with GMime's own date and identifier readers), and
// gives the same ParsedMessage at a fraction of the cost.
namespace Outlook::detail {

// The top-level header fields a message is read from.
class HeaderFields
{
public:
    virtual ~HeaderFields() = default;
    virtual bool Has(const char* name) const = 0;
    // The first field of that name, unfolded and trimmed; empty when there is none.
    virtual QByteArray Value(const char* name) const = 0;
    virtual QString Subject() const = 0;
    virtual QList<ParsedAddress> Addresses(GMimeAddressType type, const char* name) const = 0;
    // The Date field's time; invalid when there is none or it cannot be read.
    virtual QDateTime Date() const = 0;
    // The Message-ID field's identifier without its angle brackets, or null.
    virtual const char* MessageId() const = 0;
};

// Subject, addresses, dates, identifier, importance and read receipt, with a warning for a
// missing or unreadable From or Date.
void ReadHeaderFields(const HeaderFields& fields, ParseState& state, ParsedMessage& message);

// Keeps the header block data[0, end) as rawHeaders: CRLF line ends and one empty line closing it.
void KeepRawHeaders(ParsedMessage& message, const char* data, qsizetype end);

QList<ParsedAddress> AddressesOf(InternetAddressList* list);

// A time as GMime's date reader gives it.
QDateTime TimeOf(GDateTime* date);

// Reads a date written as RFC 5322 writes it, "[Www, ]D Mmm YYYY HH:MM[:SS] +HHMM" with single
// spaces and a year from 1969 on (GMime's reader takes none before), into the time GMime's date
// reader gives; false for any other text.
bool ReadCanonicalDate(QByteArrayView text, QDateTime& time);

// Reads a plain message (a header block of printable ASCII with no encoded words, each field but
// the trace fields at most once, addresses of plain words, and a non-empty body of one text/plain
// or text/html part in 7bit, 8bit, binary, quoted-printable or base64, or of such parts in one
// multipart/alternative, mixed or related section that holds nothing else) into message, its body
// or HTML body included. False, with message untouched, for anything else: the
// MIME tree reading takes it.
bool ReadPlainMessage(const char* data, qsizetype length, ParseState& state, ParsedMessage& message);

enum class MessageReading
{
    PlainWhenItCan,  // what ParseMessage does
    MimeTreeOnly,
};

// ParseMessage with the reading chosen; *used (when given) tells which one read the message.
ParsedMessage ParseMessage(const QByteArray& rfc822, MessageReading allowed,
                           MessageReading* used = nullptr);

}  // namespace Outlook::detail
