#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// Mail files in and out of the stand-in mail client: parsing RFC 822/MIME messages (from .eml
// files, mbox files and Maildir folders) into plain values the stores can take, and composing the
// RFC 822 file the outbox writer saves for a sent item. Built on GMime; nothing here touches a store.
namespace Outlook {

namespace detail {
struct MboxReading;
}

struct ParsedAddress
{
    QString name;     // display name, decoded; empty when the header gave none
    QString address;  // addr-spec (local@domain); empty for a name without an address
};

struct ParsedAttachment
{
    QString fileName;  // a bare file name: any folder part the sender put in is dropped
    QString mimeType;  // lower case "type/subtype"
    QByteArray data;   // decoded content
    QString contentId; // without angle brackets, as an HTML body refers to it ("cid:...")
    bool inlinePart = false;
};

struct ParsedMessage
{
    // The header block exactly as received, each line ending in CRLF, and the empty line that closes it.
    QByteArray rawHeaders;
    QString subject;
    ParsedAddress sender;  // From (Sender when From is missing)
    QList<ParsedAddress> to, cc, bcc;
    QList<ParsedAddress> replyTo;
    QDateTime sentOn;      // invalid when the Date header is missing or unreadable
    QDateTime received;    // the topmost Received header's time; invalid when none can be read
    QString body;          // plain text with CRLF line ends; derived from the HTML when only HTML exists
    QString htmlBody;
    QList<ParsedAttachment> attachments;
    int importance = 1;    // 0 low, 1 normal, 2 high
    bool readReceiptRequested = false;
    QString messageId;     // with angle brackets, "<id@host>"
    qint64 size = 0;       // bytes of the message as received
    // Further header fields a composed message carries (ComposeRfc822), name and value.
    QList<QPair<QString, QString>> extraHeaders;
    QStringList warnings;  // what could not be parsed, one plain sentence each
};

// Parses one message. Never fails: broken MIME, missing headers, unknown charsets and bad encodings
// are taken as well as they can be, and each problem is noted in warnings.
ParsedMessage ParseMessage(const QByteArray& rfc822);

// The raw messages of a mail source, in order, and what went wrong reading it. A folder opened by
// OpenMailSource holds the files still to be read in pending, and names what it passed over in
// problem once none is left; a large mbox file opened so holds the reading of its rest in mbox.
struct MailSource
{
    QList<QByteArray> messages;
    int32_t failure = 0;  // an Err number when the source could not be read at all (no messages)
    int32_t skipped = 0;  // an Err number when some files or folders of a folder were passed over
    QString problem;      // why it could not be read, or what of a folder was passed over and why
    QStringList pending;     // a folder's files not read yet, in their order
    QString folder;          // the folder they are in
    QStringList passedOver;  // what of the folder was passed over so far, and why
    std::shared_ptr<detail::MboxReading> mbox;  // an mbox file read up to a chunk so far

    bool moreToRead() const { return !pending.isEmpty() || mbox; }
};

// Opens a mail source as ReadMailSource reads it, but of a folder only lists the files, and of a
// large mbox file reads only the first chunk, so that the rest can be read a piece at a time by
// ReadPendingFile.
MailSource OpenMailSource(const QString& path);
// Reads the next piece of a source (the next chunk of its mbox file, or the first of a folder's
// pending files) and appends its messages (or notes what it passed over or could not read).
void ReadPendingFile(MailSource& source);

// Reads a mail source: an .eml file (one message), an mbox file (From_ separated, ">From "
// unquoted; a broken message never costs the others), a Maildir folder (cur/ and new/, by delivery
// time) or a plain folder of .eml and mbox files (by file name; anything else in it is passed over
// and named). Leaves the current error alone.
MailSource ReadMailSource(const QString& path);

// Composes a complete RFC 822/MIME message (CRLF line ends) from the fields of a parsed message:
// encoded headers for non-ASCII text, multipart/alternative when there is HTML, inline parts with a
// content id in multipart/related, attachments in base64, and a Date and Message-ID (made up when
// the message has none). Bodies with a line over 998 characters go in quoted-printable or base64,
// and encoded words are 75 characters at most. rawHeaders, size and warnings are not used.
// Empty, with the current error saying why, when a header field cannot be written in 7 bits (an
// address whose local part is not ASCII): such a message is not sent at all.
QByteArray ComposeRfc822(const ParsedMessage& message);

// Plain text of an HTML body: tags dropped, block elements as line breaks, entities decoded.
QString HtmlToPlainText(const QString& html);
// The same, with the address of each link written after its text ("shop <http://...>") unless the
// text shows it already; fragment links ("#top") give none.
QString HtmlToPlainTextWithLinks(const QString& html);

}  // namespace Outlook
