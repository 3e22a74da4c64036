/*
 * Turns the raw bytes of one mail message into a ParsedMessage. ParseMessage finds where the
 * message starts, replaces NUL bytes in its headers and tries ReadPlainMessage when allowed; if
 * that declines, ReadMimeTree has GMime build a MIME tree. There the header fields are read
 * through the HeaderFields interface and the parts by a MimeWalker. Both routes finish by deriving
 * a missing plain body from the HTML and normalising the text. Problems collect in the message's
 * own warnings list, which ParseState points to during the parse.
 */
#include "platform/mail/MailReading.h"

#include "platform/mail/MailCharsets.h"

#include <cstring>
#include <memory>

namespace Outlook {
namespace {

using namespace detail;

// GMime calls this while it parses; data is the ParseState registered in LooseParserOptions. Each
// code becomes one sentence in the message's warnings, and none of them stops the parse.
void OnParserWarning(gint64 /*offset*/, GMimeParserWarning code, const gchar* item, gpointer data)
{
    auto* state = static_cast<ParseState*>(data);
    QString what = item ? QString::fromUtf8(item).simplified() : QString();
    // Keeps the quoted item to 80 characters: one of 81 is cut to 77 plus three dots, while one of
    // exactly 80 stays whole.
    if (what.size() > 80)
        what = what.left(77) + QStringLiteral("...");
    QString text;
    switch (code) {
    case GMIME_WARN_DUPLICATED_HEADER:
        text = QStringLiteral("The header %1 appears more than once.").arg(what);
        break;
    case GMIME_WARN_DUPLICATED_PARAMETER:
        text = QStringLiteral("A header parameter appears more than once: %1").arg(what);
        break;
    case GMIME_WARN_UNENCODED_8BIT_HEADER:
        text = QStringLiteral("A header holds unencoded 8-bit text: %1").arg(what);
        break;
    case GMIME_WARN_INVALID_CONTENT_TYPE:
        text = QStringLiteral("Invalid content type \"%1\"; the part was read as "
                              "application/octet-stream.")
                   .arg(what);
        break;
    case GMIME_WARN_INVALID_RFC2047_HEADER_VALUE:
        text = QStringLiteral("A header holds invalid encoded words: %1").arg(what);
        break;
    case GMIME_WARN_MALFORMED_MULTIPART:
        text = QStringLiteral("A multipart section is malformed (boundary not found).");
        break;
    case GMIME_WARN_TRUNCATED_MESSAGE:
        text = QStringLiteral("The message is truncated.");
        break;
    case GMIME_WARN_MALFORMED_MESSAGE:
        text = QStringLiteral("The message is malformed.");
        break;
    case GMIME_CRIT_INVALID_HEADER_NAME:
        text = QStringLiteral("Invalid header line: %1").arg(what);
        break;
    case GMIME_CRIT_CONFLICTING_HEADER:
        text = QStringLiteral("Conflicting %1 headers.").arg(what);
        break;
    case GMIME_CRIT_CONFLICTING_PARAMETER:
        text = QStringLiteral("Conflicting header parameters: %1").arg(what);
        break;
    case GMIME_CRIT_MULTIPART_WITHOUT_BOUNDARY:
        text = QStringLiteral("A multipart section has no boundary.");
        break;
    case GMIME_WARN_INVALID_PARAMETER:
        text = QStringLiteral("Invalid header parameter: %1").arg(what);
        break;
    case GMIME_WARN_INVALID_ADDRESS_LIST:
        text = QStringLiteral("Invalid address list: %1").arg(what);
        break;
    case GMIME_CRIT_NESTING_OVERFLOW:
        text = QStringLiteral("The MIME structure is nested too deeply; the innermost parts were "
                              "not split.");
        break;
    case GMIME_WARN_PART_WITHOUT_CONTENT:
        text = QStringLiteral("A MIME part has headers but no content.");
        break;
    case GMIME_CRIT_PART_WITHOUT_HEADERS_OR_CONTENT:
        text = QStringLiteral("A MIME part has neither headers nor content.");
        break;
    // A code without a case of its own still leaves a trace, by number. The item is filled in
    // last, so a "%1" inside it is not taken for a placeholder.
    default:
        text = QStringLiteral("MIME parser warning %1: %2").arg(int(code)).arg(what);
        break;
    }
    AddWarning(state, text);
}

// The header's raw value, unfolded, with its ISO-2022 encoded words made self-contained; empty
// when it has none that needed it (GMime's own reading of the header then stands).
QByteArray Iso2022Header(GMimeObject* object, const char* name)
{
    // Works on the raw value because the encoded words have to be repaired before anything decodes
    // them. A missing header returns empty, just as one that needed no repair does.
    GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(object), name);
    const char* raw = header ? g_mime_header_get_raw_value(header) : nullptr;
    if (!raw)
        return {};
    bool changed = false;
    const QByteArray fixed = SelfContainedIso2022Words(QByteArray(raw), &changed);
    if (!changed)
        return {};
    // Unfolding joins continuation lines into one and returns a newly allocated string, which
    // GChars frees.
    GChars unfolded(g_mime_utils_header_unfold(fixed.constData()));
    return QByteArray(unfolded.get());
}

// The top-level fields as GMime's message object read them.
class MessageFields : public HeaderFields
{
public:
    // Keeps borrowed pointers only, so the message and the options must outlive this object.
    // ReadMimeTree passes it as a temporary while both are alive.
    MessageFields(GMimeMessage* message, GMimeParserOptions* options)
        : m_message(message), m_object(GMIME_OBJECT(message)), m_options(options)
    {
    }

    // Tests for presence, not content: a header with an empty value still counts.
    bool Has(const char* name) const override { return g_mime_object_get_header(m_object, name); }

    QByteArray Value(const char* name) const override
    {
        // A missing header gives a null pointer and so an empty array, the same as an empty
        // header. Callers that must tell the two apart ask Has.
        return QByteArray(g_mime_object_get_header(m_object, name)).trimmed();
    }

    // Decoded word by word from the raw value: GMime's own decoder runs adjacent words of one
    // charset together and can lose all but the first.
    QString Subject() const override
    {
        GMimeHeader* header =
            g_mime_header_list_get_header(g_mime_object_get_header_list(m_object), "Subject");
        const char* raw = header ? g_mime_header_get_raw_value(header) : nullptr;
        return raw ? DecodeHeaderText(QByteArray(raw))
                   : FromUtf8(g_mime_message_get_subject(m_message));
    }

    // The type and the name must stand for the same header: the type selects GMime's parsed list,
    // the name the raw value that is checked for ISO-2022 words.
    QList<ParsedAddress> Addresses(GMimeAddressType type, const char* name) const override
    {
        const QByteArray fixed = Iso2022Header(m_object, name);
        // GMime's own list belongs to the message and is not released here, whereas the list
        // parsed again below is new and owned by the GPtr.
        if (fixed.isEmpty())
            return AddressesOf(g_mime_message_get_addresses(m_message, type));
        GPtr<InternetAddressList> list(internet_address_list_parse(m_options, fixed.constData()));
        return AddressesOf(list.get());
    }

    QDateTime Date() const override
    {
        // The date belongs to the message, so it is not unreferenced, unlike the one decoded in
        // ReceivedTimeOf.
        GDateTime* date = g_mime_message_get_date(m_message);
        return date ? TimeOf(date) : QDateTime();
    }
    const char* MessageId() const override { return g_mime_message_get_message_id(m_message); }

private:
    GMimeMessage* m_message;
    GMimeObject* m_object;
    GMimeParserOptions* m_options;
};

// The time the topmost "Received" header gives (the hop nearest to us: the time the mail arrived),
// written after its last ";". Invalid when there is no such header or its date cannot be read.
QDateTime ReceivedTimeOf(const HeaderFields& fields)
{
    const QByteArray received = fields.Value("Received");
    // Earlier semicolons can stand inside comments: in "from a (b; c) by d; date" only the text
    // after the last one is the date.
    const qsizetype semicolon = received.lastIndexOf(';');
    if (semicolon < 0)
        return {};
    // A date folded over two lines is brought onto one, with single spaces, before it is decoded.
    const QByteArray when = received.mid(semicolon + 1).simplified();
    GDateTime* date = g_mime_utils_header_decode_date(when.constData());
    if (!date)
        return {};
    const QDateTime time = TimeOf(date);
    g_date_time_unref(date);
    return time;
}

// Asks four headers in turn and takes the first value it recognises, so "Importance: normal" wins
// over "X-Priority: 1". An unknown value falls through to the next header, and 1 (normal) is the
// result when none decides.
int ImportanceOf(const HeaderFields& fields)
{
    const QByteArray importance = fields.Value("Importance").toLower();
    if (importance.startsWith("high"))
        return 2;
    if (importance.startsWith("low"))
        return 0;
    if (importance.startsWith("normal"))
        return 1;
    const QByteArray priority = fields.Value("X-Priority");
    if (!priority.isEmpty()) {
        // Only the first character counts, so "1 (Highest)" gives 2 and "5 (Lowest)" gives 0. The
        // check for an empty value above keeps this index in range.
        if (priority[0] == '1' || priority[0] == '2')
            return 2;
        if (priority[0] == '4' || priority[0] == '5')
            return 0;
        if (priority[0] == '3')
            return 1;
    }
    const QByteArray msPriority = fields.Value("X-MSMail-Priority").toLower();
    if (msPriority.startsWith("high"))
        return 2;
    if (msPriority.startsWith("low"))
        return 0;
    const QByteArray plainPriority = fields.Value("Priority").toLower();
    // Compared whole, not by prefix as the headers above are.
    if (plainPriority == "urgent")
        return 2;
    if (plainPriority == "non-urgent")
        return 0;
    return 1;
}

// Lines of a byte block with their line ends normalised to CRLF.
QByteArray LinesToCrlf(const char* data, qsizetype length)
{
    QByteArray out;
    // The spare twentieth is an estimate for added CRs; with very short lines the array simply
    // grows.
    out.reserve(length + length / 20 + 2);
    qsizetype pos = 0;
    while (pos < length) {
        const char* nl = static_cast<const char*>(memchr(data + pos, '\n', length - pos));
        qsizetype end = nl ? nl - data : length;
        qsizetype lineEnd = end;
        // Drops one CR before the line feed so that CRLF input is not doubled. The test against
        // pos keeps an empty line from looking back into the line before it.
        if (lineEnd > pos && data[lineEnd - 1] == '\r')
            --lineEnd;
        out.append(data + pos, lineEnd - pos);
        // The last line gets its CRLF even when the input lacked one: "a\nb" becomes "a\r\nb\r\n".
        out.append("\r\n", 2);
        pos = end + 1;
    }
    return out;
}

// Where the message proper starts: after a byte-order mark, blank lines before the first header,
// and a leading mbox "From " envelope line.
qsizetype MessageStart(const QByteArray& raw)
{
    qsizetype pos = 0;
    if (raw.startsWith("\xEF\xBB\xBF"))
        pos = 3;
    qsizetype afterBlank = pos;
    while (afterBlank < raw.size() && (raw[afterBlank] == '\r' || raw[afterBlank] == '\n'))
        ++afterBlank;
    // Blank lines are skipped only when the line after them has a colon past its first character,
    // as a header would. "\n\nSubject: x" starts at 2, but "\n\nHello" stays at 0 and keeps its
    // blank lines.
    if (afterBlank > pos && afterBlank < raw.size()) {
        const qsizetype colon = raw.indexOf(':', afterBlank);
        const qsizetype nl = raw.indexOf('\n', afterBlank);
        if (colon > afterBlank && (nl < 0 || colon < nl))
            pos = afterBlank;
    }
    // The length test comes first so that memcmp stays inside the buffer. An envelope line without
    // a line feed uses up all the input, and ParseMessage then reports an empty message.
    if (raw.size() - pos >= 5 && memcmp(raw.constData() + pos, "From ", 5) == 0) {
        const qsizetype nl = raw.indexOf('\n', pos);
        pos = nl < 0 ? raw.size() : nl + 1;
    }
    return pos;
}

// Body text as the stores keep it: CRLF line ends, and U+FFFD for a NUL, which would cut the
// text short wherever it is later used as a C string.
QString BodyText(const QString& text)
{
    return ToCrlf(text).replace(QChar(0), QChar::ReplacementCharacter);
}

// A message with an HTML body only has that body's text as its plain body.
void TextOfHtmlBody(ParsedMessage& message)
{
    // A plain body that is already there is left alone, even when it says something other than the
    // HTML.
    if (message.body.isEmpty() && !message.htmlBody.isEmpty())
        message.body = HtmlToPlainText(message.htmlBody);
}

// The header block with each NUL byte replaced by U+FFFD (in UTF-8), followed by the rest as it
// is; empty when the headers hold no NUL. Header values are read as C strings, so a NUL would
// otherwise end the value early and lose the rest of the line.
QByteArray WithoutNulInHeaders(const char* data, qsizetype length)
{
    // Advances line by line to the start of the first blank line, or to the end of the data when
    // there is none. NULs after that point are kept here and dealt with later by BodyText.
    qsizetype end = 0;
    while (end < length) {
        const char* nl = static_cast<const char*>(memchr(data + end, '\n', length - end));
        const qsizetype lineEnd = nl ? nl - data : length;
        if (IsBlankLine(data + end, lineEnd - end))
            break;
        end = nl ? lineEnd + 1 : length;
    }
    if (!memchr(data, 0, static_cast<size_t>(end)))
        return {};
    QByteArray out;
    // Each NUL grows from one byte to three, so the 64 spare bytes cover 32 of them before the
    // array has to grow.
    out.reserve(length + 64);
    for (qsizetype i = 0; i < end; ++i) {
        if (data[i] == 0)
            out.append("\xEF\xBF\xBD", 3);
        else
            out.append(data[i]);
    }
    // Copies the blank line and everything after it unchanged, so the result can stand in for the
    // original bytes.
    out.append(data + end, length - end);
    return out;
}

}  // namespace

namespace detail {

QDateTime TimeOf(GDateTime* date)
{
    // Keeps the offset the header gave instead of converting to local time. GLib counts it in
    // microseconds and Qt in seconds: +01:00 is 3,600,000,000, which divided by 1,000,000 gives
    // 3600.
    return QDateTime::fromSecsSinceEpoch(
        g_date_time_to_unix(date), Qt::OffsetFromUTC,
        static_cast<int>(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND));
}

// Flattens groups by recursion: the members take the group's place in the order and the group's
// own name is dropped. A null list gives an empty one.
QList<ParsedAddress> AddressesOf(InternetAddressList* list)
{
    QList<ParsedAddress> out;
    if (!list)
        return out;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            out << AddressesOf(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)));
        } else if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            ParsedAddress parsed;
            parsed.name = FromUtf8(internet_address_get_name(address));
            parsed.address =
                FromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
            // An entry with neither name nor address is left out, so that an empty result tells
            // ReadHeaderFields to try the Sender header.
            if (!parsed.name.isEmpty() || !parsed.address.isEmpty())
                out << parsed;
        }
    }
    return out;
}

void KeepRawHeaders(ParsedMessage& message, const char* data, qsizetype end)
{
    message.rawHeaders = LinesToCrlf(data, end);
    // A client keeps the block with the empty line that closes it, whether or not the parser
    // counted that line (or the message had one at all).
    while (message.rawHeaders.endsWith("\r\n\r\n"))
        message.rawHeaders.chop(2);
    if (!message.rawHeaders.isEmpty())
        message.rawHeaders += message.rawHeaders.endsWith("\r\n") ? "\r\n" : "\r\n\r\n";
}

// Reads fields only through the HeaderFields interface, so it does not depend on how they were
// parsed. A From or Date that yields nothing leaves its member at the default and adds a warning.
void ReadHeaderFields(const HeaderFields& fields, ParseState& state, ParsedMessage& message)
{
    message.subject = fields.Subject();
    message.to = fields.Addresses(GMIME_ADDRESS_TYPE_TO, "To");
    message.cc = fields.Addresses(GMIME_ADDRESS_TYPE_CC, "Cc");
    message.bcc = fields.Addresses(GMIME_ADDRESS_TYPE_BCC, "Bcc");
    message.replyTo = fields.Addresses(GMIME_ADDRESS_TYPE_REPLY_TO, "Reply-To");

    QList<ParsedAddress> from = fields.Addresses(GMIME_ADDRESS_TYPE_FROM, "From");
    // Sender is tried when From is missing and also when From holds no usable address; no warning
    // is given if it supplies one.
    if (from.isEmpty())
        from = fields.Addresses(GMIME_ADDRESS_TYPE_SENDER, "Sender");
    // Only the first address is kept when From lists several. Has then separates a header that
    // could not be read, whose text is quoted, from one that is not there.
    if (!from.isEmpty())
        message.sender = from.first();
    else if (fields.Has("From"))
        AddWarning(&state, QStringLiteral("The From header could not be read: %1")
                               .arg(QString::fromUtf8(fields.Value("From"))));
    else
        AddWarning(&state, QStringLiteral("The message has no From header."));

    if (const QDateTime date = fields.Date(); date.isValid())
        message.sentOn = date;
    else if (fields.Has("Date"))
        AddWarning(&state, QStringLiteral("The Date header could not be read: %1")
                               .arg(QString::fromUtf8(fields.Value("Date"))));
    else
        AddWarning(&state, QStringLiteral("The message has no Date header."));

    message.received = ReceivedTimeOf(fields);

    // GMime gives the id without angle brackets, so "id@host" is stored as "<id@host>". When it
    // finds no id, the raw header value is kept as it was written.
    if (const char* id = fields.MessageId(); id && *id)
        message.messageId = QStringLiteral("<%1>").arg(QString::fromUtf8(id));
    else if (const QByteArray raw = fields.Value("Message-ID"); !raw.isEmpty())
        message.messageId = QString::fromUtf8(raw);

    message.importance = ImportanceOf(fields);
    // The presence of one of these headers is enough; the address in it is not looked at.
    message.readReceiptRequested = fields.Has("Disposition-Notification-To") ||
                                   fields.Has("Return-Receipt-To") ||
                                   fields.Has("X-Confirm-Reading-To");
}

namespace {

using ParserOptions = std::unique_ptr<GMimeParserOptions, void (*)(GMimeParserOptions*)>;

// GMime's options for mail as it comes: loose addresses, parameters and encoded words, addresses
// without a domain, unlabelled 8-bit text as UTF-8 or else Windows-1252, and warnings to state.
ParserOptions LooseParserOptions(ParseState& state)
{
    // The options keep the address of state for the warning callback, so state must live as long
    // as they are used for parsing.
    ParserOptions options(g_mime_parser_options_new(), g_mime_parser_options_free);
    static const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(options.get(), fallback);
    g_mime_parser_options_set_address_compliance_mode(options.get(), GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_parameter_compliance_mode(options.get(), GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_rfc2047_compliance_mode(options.get(), GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_allow_addresses_without_domain(options.get(), TRUE);
    g_mime_parser_options_set_warning_callback(options.get(), OnParserWarning, &state);
    return options;
}

// Reads the message through a full GMime parse. The data must stay unchanged and alive for the
// whole call, because the stream and the parsed parts point into it.
void ReadMimeTree(const char* data, qsizetype length, ParseState& state, ParsedMessage& message)
{
    const ParserOptions options = LooseParserOptions(state);
    // Declared in this order so that the message goes first and the borrowed bytes last.
    BorrowedStream stream(data, length);
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    // With a persistent stream the parts refer back to the borrowed bytes instead of holding
    // copies of their content.
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    GPtr<GMimeMessage> parsed(g_mime_parser_construct_message(parser.get(), options.get()));
    // Text that GMime cannot take as a message is not lost: all of it becomes the body, with its
    // charset guessed, and the header fields keep their defaults.
    if (!parsed) {
        message.warnings << QStringLiteral("The text is not a mail message; it was kept as the "
                                           "body.");
        message.body = BodyText(GuessText(QByteArray(data, length)));
        return;
    }

    const gint64 headersBegin = g_mime_parser_get_headers_begin(parser.get());
    const gint64 headersEnd = g_mime_parser_get_headers_end(parser.get());
    // The offsets count from the start of data. They are checked against length before use, so a
    // missing or empty range goes to the scan below.
    if (headersBegin >= 0 && headersEnd > headersBegin && headersEnd <= length) {
        KeepRawHeaders(message, data + headersBegin, static_cast<qsizetype>(headersEnd - headersBegin));
    } else {
        // The parser gives no offsets for a message that is all header: take up to the first
        // blank line.
        qsizetype end = 0;
        // Stops at the start of the first blank line, which KeepRawHeaders adds back. Without a
        // blank line the whole text is taken as headers.
        while (end < length) {
            const char* nl = static_cast<const char*>(memchr(data + end, '\n', length - end));
            const qsizetype next = nl ? (nl - data) + 1 : length;
            if (IsBlankLine(data + end, (nl ? nl - data : length) - end))
                break;
            end = next;
        }
        KeepRawHeaders(message, data, end);
    }

    GMimeMessage* msg = parsed.get();
    ReadHeaderFields(MessageFields(msg, options.get()), state, message);

    MimeWalker walker(message, state, options.get());
    // A message may have no MIME part at all, in which case both bodies stay empty.
    if (GMimeObject* body = g_mime_message_get_mime_part(msg))
        walker.Visit(body, true);

    // Must come before the two BodyText calls, so that text derived from the HTML also gets CRLF
    // line ends and loses its NULs.
    TextOfHtmlBody(message);
    message.body = BodyText(message.body);
    message.htmlBody = BodyText(message.htmlBody);
}

}  // namespace

// Reads the message by the quick route when allowed permits it and by the MIME tree otherwise. If
// used is given, it receives the route that produced the result.
ParsedMessage ParseMessage(const QByteArray& rfc822, MessageReading allowed, MessageReading* used)
{
    EnsureGMime();
    ParsedMessage message;
    // Counts the input as received, including any byte-order mark or envelope line skipped below.
    message.size = rfc822.size();
    ParseState state;
    // Points into the local message, so state is only good for this call.
    state.warnings = &message.warnings;
    // Set in advance so that the early return for an empty message also leaves a defined value.
    if (used)
        *used = MessageReading::MimeTreeOnly;

    const qsizetype start = MessageStart(rfc822);
    const char* data = rfc822.constData() + start;
    qsizetype length = rfc822.size() - start;
    // cleaned has to live to the end of the function, as data may point into it from here on. An
    // empty result means the headers held no NUL and the caller's bytes are read directly.
    const QByteArray cleaned = WithoutNulInHeaders(data, length);
    if (!cleaned.isEmpty()) {
        data = cleaned.constData();
        length = cleaned.size();
    }
    if (IsBlank(data, length)) {
        message.warnings << QStringLiteral("The message is empty.");
        return message;
    }

    // When ReadPlainMessage returns false, the same bytes go to ReadMimeTree, together with the
    // same message and state.
    if (allowed == MessageReading::PlainWhenItCan &&
        ReadPlainMessage(data, length, state, message)) {
        if (used)
            *used = MessageReading::PlainWhenItCan;
        // The same finishing steps as in ReadMimeTree, in the same order, so that the bodies have
        // one form whichever route was taken.
        TextOfHtmlBody(message);
        message.body = BodyText(message.body);
        if (!message.htmlBody.isEmpty())
            message.htmlBody = BodyText(message.htmlBody);
        return message;
    }
    ReadMimeTree(data, length, state, message);
    return message;
}

}  // namespace detail

// The public form always allows the quick route and does not report which one was used.
ParsedMessage ParseMessage(const QByteArray& rfc822)
{
    return detail::ParseMessage(rfc822, detail::MessageReading::PlainWhenItCan);
}

}  // namespace Outlook
