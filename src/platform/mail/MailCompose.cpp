#include "platform/mail/MailImport.h"

#include "platform/err/Err.h"

#include "platform/mail/MailCharsets.h"
#include "platform/mail/MailMime.h"

#include <QRegularExpression>

#include <cstring>
#include <memory>
#include <vector>

namespace Outlook {
namespace {

using namespace detail;

GMimeObject* NewTextPart(const char* subtype, const QString& text)
{
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
    const QString lf = ToLf(text);
    if (lf.isEmpty() || lf.endsWith(u'\n')) {
        g_mime_text_part_set_text(part, lf.toUtf8().constData());
        // GMime declares ASCII text 7bit whatever its line length; a line over 998 characters
        // needs quoted-printable (or base64), which GMime's best encoding for 7-bit mail picks.
        const GMimeContentEncoding best =
            g_mime_part_get_best_content_encoding(GMIME_PART(part), GMIME_ENCODING_CONSTRAINT_7BIT);
        if (best == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE || best == GMIME_CONTENT_ENCODING_BASE64)
            g_mime_part_set_content_encoding(GMIME_PART(part), best);
        return GMIME_OBJECT(part);
    }
    // Text without a final line break would gain one when the message is written. In
    // quoted-printable it can end in a soft line break instead, and so comes back exactly.
    const QByteArray utf8 = lf.toUtf8();
    GMimeEncoding state;
    g_mime_encoding_init_encode(&state, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    QByteArray encoded;
    encoded.resize(static_cast<qsizetype>(
        g_mime_encoding_outlen(&state, static_cast<size_t>(utf8.size())) + 16));
    encoded.resize(static_cast<qsizetype>(g_mime_encoding_flush(
        &state, utf8.constData(), static_cast<size_t>(utf8.size()), encoded.data())));
    if (encoded.endsWith('\n'))
        encoded.chop(1);
    encoded += "=\n";
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(encoded.constData(),
                                                                static_cast<size_t>(encoded.size())));
    GPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE));
    g_mime_part_set_content(GMIME_PART(part), content.get());
    g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    g_mime_text_part_set_charset(part, "utf-8");
    return GMIME_OBJECT(part);
}

// RFC 2047 allows an encoded word 75 characters, "=?charset?X?" and "?=" included.
constexpr qsizetype kMaxEncodedWord = 75;

// An encoded word's text cut into texts of at most `room` characters, each holding whole
// characters: for Q its characters and "=XX" escapes are kept as they are, for B its bytes are
// decoded and each piece encoded again. Only UTF-8 has characters of several bytes among the
// charsets GMime writes (US-ASCII, single-byte charsets and UTF-8).
QList<QByteArray> SplitEncodedText(bool utf8, bool base64, const QByteArray& text, qsizetype room)
{
    // The characters: for B their bytes, for Q their encoded text.
    QList<QByteArray> characters;
    const auto add = [&](const QByteArray& unit, char byte) {
        if (utf8 && !characters.isEmpty() && (static_cast<unsigned char>(byte) & 0xC0) == 0x80)
            characters.last() += unit;
        else
            characters.append(unit);
    };
    if (base64) {
        for (const char byte : QByteArray::fromBase64(text))
            add(QByteArray(1, byte), byte);
    } else {
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype length = text[i] == '=' && i + 2 < text.size() ? 3 : 1;
            const QByteArray unit = text.mid(i, length);
            add(unit, length == 3 ? static_cast<char>(unit.mid(1).toInt(nullptr, 16)) : unit[0]);
            i += length;
        }
    }
    const auto encodedSize = [base64](qsizetype size) { return base64 ? (size + 2) / 3 * 4 : size; };
    QList<QByteArray> pieces;
    QByteArray piece;
    QList<qsizetype> ends;  // where the piece's characters end
    for (const QByteArray& character : characters) {
        while (!piece.isEmpty() && encodedSize(piece.size() + character.size()) > room) {
            // A B word ends where its bytes fill whole groups when it can, so that no padding
            // stands inside the text: readers that join adjacent words before decoding stop there.
            qsizetype cut = piece.size();
            if (base64)
                for (const qsizetype end : ends)
                    if (end % 3 == 0)
                        cut = end;
            pieces.append(piece.left(cut));
            piece.remove(0, cut);
            QList<qsizetype> rest;
            for (const qsizetype end : ends)
                if (end > cut)
                    rest.append(end - cut);
            ends = rest;
        }
        piece += character;
        ends.append(piece.size());
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    if (base64)
        for (QByteArray& encoded : pieces)
            encoded = encoded.toBase64();
    return pieces;
}

// A header value with every encoded word longer than RFC 2047 allows written as several adjacent
// encoded words of the same text, each on a folded line of its own; readers join adjacent encoded
// words without the white space between them, so the text reads the same.
QByteArray WithShortEncodedWords(const QByteArray& value, bool* changed)
{
    static const QRegularExpression word(QStringLiteral("=\\?([^?\\s]+)\\?([BbQq])\\?([^?\\s]*)\\?="));
    const QString text = QString::fromLatin1(value);
    QByteArray out;
    qsizetype at = 0;
    *changed = false;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength(0) <= kMaxEncodedWord)
            continue;
        const QByteArray charset = match.captured(1).toLatin1();
        const QByteArray encoding = match.captured(2).toLatin1();
        const QByteArray head = "=?" + charset + '?' + encoding + '?';
        const bool utf8 = charset.compare("utf-8", Qt::CaseInsensitive) == 0 ||
                          charset.compare("utf8", Qt::CaseInsensitive) == 0;
        const QList<QByteArray> pieces =
            SplitEncodedText(utf8, encoding.toUpper() == "B", match.captured(3).toLatin1(),
                             kMaxEncodedWord - head.size() - 2);
        QByteArrayList words;
        for (const QByteArray& piece : pieces)
            words << head + piece + "?=";
        out += value.mid(at, match.capturedStart(0) - at) + words.join("\n ");
        at = match.capturedEnd(0);
        *changed = true;
    }
    return *changed ? out + value.mid(at) : value;
}

// Every header field of the object with encoded words no longer than RFC 2047 allows: GMime
// writes a long run of text without white space (a subject in Japanese) as one long word.
void ShortenEncodedWords(GMimeObject* object)
{
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    const int count = headers ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* raw = g_mime_header_get_raw_value(header);
        bool changed = false;
        const QByteArray value = raw ? WithShortEncodedWords(QByteArray(raw), &changed) : QByteArray();
        if (changed)
            g_mime_header_set_raw_value(header, value.constData());
    }
}

GMimeMultipart* NewMultipart(const char* subtype, std::initializer_list<GMimeObject*> parts)
{
    GMimeMultipart* multipart = g_mime_multipart_new_with_subtype(subtype);
    for (GMimeObject* part : parts) {
        g_mime_multipart_add(multipart, part);
        g_object_unref(part);
    }
    return multipart;
}

void AddMailboxes(GMimeMessage* message, GMimeAddressType type, const QList<ParsedAddress>& list)
{
    for (const ParsedAddress& address : list)
        if (!address.address.isEmpty() || !address.name.isEmpty())
            g_mime_message_add_mailbox(message, type, address.name.toUtf8().constData(),
                                       address.address.toUtf8().constData());
}

// The first address of the message that mail of 7-bit header fields cannot carry: one whose
// local part is not ASCII (a domain that is not is written in its ASCII form, as GMime writes it).
QString AddressBeyondAscii(const ParsedMessage& in)
{
    QList<ParsedAddress> all = {in.sender};
    all << in.replyTo << in.to << in.cc << in.bcc;
    for (const ParsedAddress& address : all) {
        if (address.address.isEmpty())
            continue;
        GPtr<InternetAddress> mailbox(internet_address_mailbox_new(nullptr, address.address.toUtf8().constData()));
        const char* written = internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(mailbox.get()));
        if (!written || g_mime_utils_text_is_8bit(reinterpret_cast<const unsigned char*>(written), strlen(written)))
            return address.address;
    }
    return {};
}

GDateTime* ToGDateTime(const QDateTime& when)
{
    const QDateTime value = when.isValid() ? when : QDateTime::currentDateTime();
    GDateTime* utc = g_date_time_new_from_unix_utc(value.toSecsSinceEpoch());
    GTimeZone* zone = g_time_zone_new_offset(value.offsetFromUtc());
    GDateTime* local = g_date_time_to_timezone(utc, zone);
    g_time_zone_unref(zone);
    g_date_time_unref(utc);
    return local;
}

// Attachment bytes lent to GMime's streams; they must outlive the message that reads them.
using LentStreams = std::vector<std::unique_ptr<BorrowedStream>>;

void SetAddressesAndSubject(GMimeMessage* msg, const ParsedMessage& in)
{
    if (!in.sender.address.isEmpty() || !in.sender.name.isEmpty())
        AddMailboxes(msg, GMIME_ADDRESS_TYPE_FROM, {in.sender});
    AddMailboxes(msg, GMIME_ADDRESS_TYPE_REPLY_TO, in.replyTo);
    AddMailboxes(msg, GMIME_ADDRESS_TYPE_TO, in.to);
    AddMailboxes(msg, GMIME_ADDRESS_TYPE_CC, in.cc);
    AddMailboxes(msg, GMIME_ADDRESS_TYPE_BCC, in.bcc);
    if (!in.subject.isEmpty())
        g_mime_message_set_subject(msg, in.subject.toUtf8().constData(), "utf-8");
}

void SetDate(GMimeMessage* msg, const QDateTime& sentOn)
{
    GDateTime* date = ToGDateTime(sentOn);
    g_mime_message_set_date(msg, date);
    g_date_time_unref(date);
}

// The identifier the message was given, without its angle brackets, or a new one in the
// sender's domain.
QString MessageIdOf(const ParsedMessage& in)
{
    QString id = in.messageId.trimmed();
    if (id.startsWith(u'<') && id.endsWith(u'>'))
        id = id.mid(1, id.size() - 2);
    if (!id.isEmpty())
        return id;
    QByteArray domain = in.sender.address.section(u'@', 1).toUtf8();
    if (domain.isEmpty())
        domain = "localhost";
    GChars made(g_mime_utils_generate_message_id(domain.constData()));
    return QString::fromUtf8(made.get());
}

void SetImportance(GMimeObject* object, int importance)
{
    if (importance == 2) {
        g_mime_object_set_header(object, "Importance", "high", nullptr);
        g_mime_object_set_header(object, "X-Priority", "1 (Highest)", nullptr);
    } else if (importance == 0) {
        g_mime_object_set_header(object, "Importance", "low", nullptr);
        g_mime_object_set_header(object, "X-Priority", "5 (Lowest)", nullptr);
    }
}

// Asks for a read receipt to the sender.
void SetReadReceipt(GMimeObject* object, const ParsedAddress& sender)
{
    InternetAddressList* receipt = internet_address_list_new();
    InternetAddress* mailbox =
        internet_address_mailbox_new(sender.name.toUtf8().constData(), sender.address.toUtf8().constData());
    internet_address_list_add(receipt, mailbox);
    g_object_unref(mailbox);
    GChars value(internet_address_list_to_string(receipt, nullptr, TRUE));
    g_object_unref(receipt);
    g_mime_object_set_header(object, "Disposition-Notification-To", value.get(), nullptr);
}

void SetHeaderFields(GMimeMessage* msg, const ParsedMessage& in)
{
    SetAddressesAndSubject(msg, in);
    SetDate(msg, in.sentOn);
    g_mime_message_set_message_id(msg, MessageIdOf(in).toUtf8().constData());
    GMimeObject* object = GMIME_OBJECT(msg);
    SetImportance(object, in.importance);
    for (const auto& [name, value] : in.extraHeaders)
        g_mime_object_set_header(object, name.toLatin1().constData(), value.toUtf8().constData(), "utf-8");
    if (in.readReceiptRequested && !in.sender.address.isEmpty())
        SetReadReceipt(object, in.sender);
}

// An attached message as a message part (it may not be base64 encoded); null when its bytes are
// no message. Its 8-bit parts are re-encoded for a 7-bit transport; raw 8-bit headers, which
// cannot be, are declared.
GMimeObject* AttachedMessagePart(GMimeStream* bytes)
{
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(bytes));
    GPtr<GMimeMessage> inner(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!inner)
        return nullptr;
    g_mime_message_foreach(
        inner.get(),
        [](GMimeObject*, GMimeObject* child, gpointer) {
            if (GMIME_IS_PART(child))
                g_mime_part_set_content_encoding(
                    GMIME_PART(child),
                    g_mime_part_get_best_content_encoding(GMIME_PART(child), GMIME_ENCODING_CONSTRAINT_7BIT));
        },
        nullptr);
    GMimeObject* object = GMIME_OBJECT(g_mime_message_part_new_with_message("rfc822", inner.get()));
    GChars headers(g_mime_object_get_headers(GMIME_OBJECT(inner.get()), nullptr));
    if (headers &&
        g_mime_utils_text_is_8bit(reinterpret_cast<const unsigned char*>(headers.get()), strlen(headers.get())))
        g_mime_object_set_header(object, "Content-Transfer-Encoding", "8bit", nullptr);
    return object;
}

GMimeObject* Base64Part(const QString& type, GMimeStream* bytes)
{
    GMimePart* part = g_mime_part_new_with_type(type.section(u'/', 0, 0).toUtf8().constData(),
                                                type.section(u'/', 1).toUtf8().constData());
    GPtr<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(bytes, GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    return GMIME_OBJECT(part);
}

// The attachment's disposition, file name and content identifier.
void DescribeAttachment(GMimeObject* object, const ParsedAttachment& attachment)
{
    g_mime_object_set_disposition(object, attachment.inlinePart ? "inline" : "attachment");
    const QByteArray name = SafeFileName(attachment.fileName).toUtf8();
    if (!name.isEmpty()) {
        if (GMIME_IS_PART(object))
            g_mime_part_set_filename(GMIME_PART(object), name.constData());
        else
            g_mime_object_set_content_disposition_parameter(object, "filename", name.constData());
    }
    if (!attachment.contentId.isEmpty())
        g_mime_object_set_content_id(object, attachment.contentId.toUtf8().constData());
}

GMimeObject* AttachmentPart(LentStreams& lent, const ParsedAttachment& attachment)
{
    static const QString messageType = QStringLiteral("message/rfc822");
    QString type = attachment.mimeType.trimmed().toLower();
    if (!type.contains(u'/'))
        type = QStringLiteral("application/octet-stream");
    lent.push_back(std::make_unique<BorrowedStream>(attachment.data.constData(), attachment.data.size()));
    GMimeStream* bytes = lent.back()->get();
    GMimeObject* object = type == messageType ? AttachedMessagePart(bytes) : nullptr;
    if (!object)
        object = Base64Part(type == messageType ? QStringLiteral("application/octet-stream") : type, bytes);
    DescribeAttachment(object, attachment);
    return object;
}

// A multipart of the subtype holding first, then a part for each attachment.
GMimeObject* WithAttachments(const char* subtype, GMimeObject* first,
                             const QList<const ParsedAttachment*>& attachments, LentStreams& lent)
{
    GMimeMultipart* group = NewMultipart(subtype, {first});
    for (const ParsedAttachment* attachment : attachments) {
        GMimeObject* part = AttachmentPart(lent, *attachment);
        g_mime_multipart_add(group, part);
        g_object_unref(part);
    }
    return GMIME_OBJECT(group);
}

// The message's body: its plain text, beside its HTML with the pictures the HTML names, then the
// other attachments.
GMimeObject* MessageBody(const ParsedMessage& in, LentStreams& lent)
{
    const bool hasHtml = !in.htmlBody.isEmpty();
    const QString plain = in.body.isEmpty() && hasHtml ? HtmlToPlainText(in.htmlBody) : in.body;
    GMimeObject* content = NewTextPart("plain", plain);
    QList<const ParsedAttachment*> related, mixed;
    for (const ParsedAttachment& attachment : in.attachments) {
        if (hasHtml && attachment.inlinePart && !attachment.contentId.isEmpty())
            related << &attachment;
        else
            mixed << &attachment;
    }
    if (hasHtml) {
        GMimeObject* html = NewTextPart("html", in.htmlBody);
        if (!related.isEmpty())
            html = WithAttachments("related", html, related, lent);
        content = GMIME_OBJECT(NewMultipart("alternative", {content, html}));
    }
    if (!mixed.isEmpty())
        content = WithAttachments("mixed", content, mixed, lent);
    return content;
}

void EncodeForSevenBit(GMimeMessage* msg)
{
    g_mime_object_encode(GMIME_OBJECT(msg), GMIME_ENCODING_CONSTRAINT_7BIT);
    ShortenEncodedWords(GMIME_OBJECT(msg));
    g_mime_message_foreach(
        msg, [](GMimeObject*, GMimeObject* part, gpointer) { ShortenEncodedWords(part); }, nullptr);
}

// The message as it goes out, with CRLF line ends.
QByteArray WireForm(GMimeObject* object)
{
    GMimeFormatOptions* format = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, format, out.get());
    g_mime_format_options_free(format);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
}

bool HeaderFieldsAreAscii(const QByteArray& wire)
{
    const qsizetype headerEnd = wire.indexOf("\r\n\r\n");
    return !g_mime_utils_text_is_8bit(reinterpret_cast<const unsigned char*>(wire.constData()),
                                      static_cast<size_t>(headerEnd < 0 ? wire.size() : headerEnd));
}

}  // namespace

QByteArray ComposeRfc822(const ParsedMessage& in)
{
    EnsureGMime();
    if (const QString address = AddressBeyondAscii(in); !address.isEmpty()) {
        Err::Raise(Err::InvalidProcedureCall,
                   QStringLiteral("The address %1 cannot be written in mail: its local part is not ASCII. "
                                  "The message was not sent.")
                       .arg(address));
        return {};
    }
    LentStreams lent;  // declared before the message, which they must outlive
    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    SetHeaderFields(message.get(), in);
    GMimeObject* body = MessageBody(in, lent);
    g_mime_message_set_mime_part(message.get(), body);
    g_object_unref(body);
    EncodeForSevenBit(message.get());
    const QByteArray wire = WireForm(GMIME_OBJECT(message.get()));
    // Whatever else a header field holds that cannot go out in 7 bits keeps the message back.
    if (!HeaderFieldsAreAscii(wire)) {
        Err::Raise(Err::InvalidProcedureCall,
                   QStringLiteral("The message's header fields cannot be written in mail: they hold text "
                                  "that is not ASCII. The message was not sent."));
        return {};
    }
    return wire;
}

}  // namespace Outlook
