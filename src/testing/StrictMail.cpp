/*
 * Checks the bytes of a finished mail message against the rules of mail and describes each breach
 * in a line of text. Faults reads the raw lines first, then has GMime parse the message strictly
 * and walks its MIME tree, checking headers, encoded words and content on the way, and last asks
 * the client's own reader for its warnings. The checks append to one shared list, so a message can
 * show several faults at once. Expect turns that list into a test failure, and
 * ExpectOutboxesBeneath does so for stored messages.
 */
#include "testing/StrictMail.h"

#include "platform/mail/MailImport.h"
#include "platform/mail/MailMime.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace StrictMail {
namespace {

using Outlook::detail::GChars;
using Outlook::detail::GPtr;

// Counted without the CRLF, as CheckLines measures it.
constexpr qsizetype kMaxLine = 998;
constexpr qsizetype kMaxEncodedWord = 75;
constexpr qsizetype kMaxEncodedLine = 76;  // quoted-printable and base64 content

// Makes bytes fit for a failure message: at most max of them, with those outside printable ASCII
// shown as dots, and three dots at the end when some were cut off.
QString Shown(const QByteArray& bytes, qsizetype max = 60)
{
    QByteArray text = bytes.left(max);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            c = '.';
    return QString::fromLatin1(text) + (bytes.size() > max ? QStringLiteral("...") : QString());
}

// CRLF line ends only, no NUL and no line over 998 characters.
void CheckLines(const QByteArray& wire, QStringList& faults)
{
    int line = 1;
    qsizetype start = 0;
    // Runs one step past the end, where a made-up LF closes the last line, so that a line without
    // a line end is measured too.
    for (qsizetype i = 0; i <= wire.size(); ++i) {
        const bool end = i == wire.size();
        const char c = end ? '\n' : wire[i];
        if (c == '\0') {
            faults << QStringLiteral("Line %1 holds a NUL byte.").arg(line);
        } else if (c == '\r' && (i + 1 >= wire.size() || wire[i + 1] != '\n')) {
            faults << QStringLiteral("Line %1 holds a CR that no LF follows.").arg(line);
        } else if (c == '\n') {
            // The made-up LF at the end is left out here, as it is not in the message.
            if (!end && (i == 0 || wire[i - 1] != '\r'))
                faults << QStringLiteral("Line %1 ends in a bare LF.").arg(line);
            // The CR of a CRLF does not count. For ab and a CRLF from start 0 the LF is at 3, so
            // the length is 3 - 0 - 1 = 2. The test i > start keeps an empty line from looking
            // back into the line before.
            const qsizetype length = i - start - (i > start && wire[i - 1] == '\r' ? 1 : 0);
            if (length > kMaxLine)
                faults << QStringLiteral("Line %1 has %2 characters (998 at most): %3")
                              .arg(line)
                              .arg(length)
                              .arg(Shown(wire.mid(start, length)));
            start = i + 1;
            ++line;
        }
        // Stops once 21 faults stand; a message with bare LFs throughout would otherwise give one
        // for each line.
        if (faults.size() > 20)
            return;
    }
}

// A charset counts as known when iconv can convert from it to UTF-8. A failed open is reported as
// -1, not as null, and leaves nothing to close.
bool KnownCharset(const QByteArray& charset)
{
    iconv_t cd = g_mime_iconv_open("UTF-8", charset.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    g_mime_iconv_close(cd);
    return true;
}

// The encoded words of one header value: each at most 75 characters, of a known charset, in B or Q
// with text fit for it, and set off by white space (or a comment's parenthesis).
void CheckEncodedWords(const QByteArray& name, const QByteArray& value, QStringList& faults)
{
    // The pattern is loose: it takes whatever has the shape of an encoded word, even with empty or
    // wrong parts, so that the checks below can say what is wrong with each.
    static const QRegularExpression word(QStringLiteral("=\\?([^?\\s]*)\\?([^?\\s]*)\\?([^?\\s]*)\\?="));
    const QString text = QString::fromLatin1(value);
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString whole = match.captured(0);
        const QString where = QStringLiteral("%1: the encoded word %2").arg(QString::fromLatin1(name), whole.left(90));
        if (whole.size() > kMaxEncodedWord)
            faults << QStringLiteral("%1 has %2 characters (75 at most).").arg(where).arg(whole.size());
        QByteArray charset = match.captured(1).toLatin1();
        // For utf-8*en this leaves utf-8, the part that iconv knows.
        if (const qsizetype star = charset.indexOf('*'); star >= 0)
            charset.truncate(star);  // a language after the charset
        if (charset.isEmpty() || !KnownCharset(charset))
            faults << QStringLiteral("%1 names an unknown charset.").arg(where);
        const QString encoding = match.captured(2).toUpper();
        const QString payload = match.captured(3);
        if (encoding == QLatin1String("B")) {
            static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));
            // Base64 comes in groups of four characters: YWI= passes, while YWI without its
            // padding has three and fails.
            if (payload.size() % 4 != 0 || !base64.match(payload).hasMatch())
                faults << QStringLiteral("%1 is not valid base64.").arg(where);
        } else if (encoding == QLatin1String("Q")) {
            // Printable ASCII without the space, the equals sign and the question mark, or an
            // equals sign with two uppercase hex digits: =C3=BC passes, =c3 does not.
            static const QRegularExpression q(QStringLiteral("^([!-<>@-~]|=[0-9A-F]{2})*$"));
            if (!q.match(payload).hasMatch())
                faults << QStringLiteral("%1 is not valid Q encoding.").arg(where);
        } else {
            faults << QStringLiteral("%1 has the unknown encoding %2.").arg(where, encoding);
        }
        // before is -1 for a word that opens the value, and after equals the size for one that
        // ends it; neither side then needs white space. An opening parenthesis counts only before
        // the word, a closing one only after it.
        const qsizetype before = match.capturedStart(0) - 1;
        const qsizetype after = match.capturedEnd(0);
        if ((before >= 0 && !QStringLiteral(" \t\r\n(").contains(text[before])) ||
            (after < text.size() && !QStringLiteral(" \t\r\n)").contains(text[after])))
            faults << QStringLiteral("%1 is not set off by white space.").arg(where);
    }
}

// Header fields of one MIME object: names of printable ASCII, values of 7-bit text (8-bit only
// where the content around them is declared 8-bit) whose folded lines each hold more than white
// space, and well-formed encoded words.
void CheckHeaders(GMimeObject* object, bool eightBitAllowed, const QString& where, QStringList& faults)
{
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    const int count = headers ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const QByteArray name = g_mime_header_get_name(header);
        // The raw value still has the folds and the encoded words that a decoded one would no
        // longer show.
        const QByteArray value = g_mime_header_get_raw_value(header);
        const QString field = where + QString::fromLatin1(name);
        if (name.isEmpty())
            faults << where + QStringLiteral("A header field has no name.");
        // The allowed characters are 33 to 126 without the colon, which ends the name. The scan
        // stops at the first bad one, so a name gives one fault at most.
        for (const char c : name)
            if (c < 33 || c > 126 || c == ':') {
                faults << QStringLiteral("%1: the field name holds a character it may not.").arg(field);
                break;
            }
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x80 && !eightBitAllowed) {
                faults << QStringLiteral("%1 holds raw 8-bit bytes: %2").arg(field, Shown(value.trimmed()));
                break;
            }
            if ((byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F) {
                faults << QStringLiteral("%1 holds a control character.").arg(field);
                break;
            }
        }
        // The first piece stands on the line of the field name, so the fold checks begin at 1. A
        // value that ends in a line end splits into one more piece, which is empty and no fold:
        // two lines give three pieces, and the last is passed over.
        const QList<QByteArray> lines = value.split('\n');
        for (qsizetype l = 1; l < lines.size(); ++l) {
            const QByteArray line = lines[l].endsWith('\r') ? lines[l].chopped(1) : lines[l];
            if (line.isEmpty() && l == lines.size() - 1)
                continue;  // the value's own line end
            if (line.isEmpty() || (line[0] != ' ' && line[0] != '\t'))
                faults << QStringLiteral("%1 has a continuation line that does not open with white space.").arg(field);
            else if (line.trimmed().isEmpty())
                faults << QStringLiteral("%1 has a folded line of white space only.").arg(field);
        }
        CheckEncodedWords(name, value, faults);
    }
}

// The fields a message has exactly once, and those it has once at most.
void CheckFieldCounts(GMimeObject* message, QStringList& faults)
{
    // Field names do not depend on case, so they are counted in lower case. A name that is absent
    // counts as 0, which is how a missing From or Date is found.
    QHash<QByteArray, int> counts;
    GMimeHeaderList* headers = g_mime_object_get_header_list(message);
    const int count = headers ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < count; ++i)
        ++counts[QByteArray(g_mime_header_get_name(g_mime_header_list_get_header_at(headers, i))).toLower()];
    for (const char* name : {"from", "date"})
        if (counts.value(name) != 1)
            faults << QStringLiteral("The message has %1 %2 fields (one is needed).").arg(counts.value(name)).arg(name);
    for (const char* name : {"sender", "reply-to", "to", "cc", "bcc", "message-id", "in-reply-to", "references",
                             "subject", "mime-version", "content-type", "content-transfer-encoding"})
        if (counts.value(name) > 1)
            faults << QStringLiteral("The message has %1 %2 fields (one at most).").arg(counts.value(name)).arg(name);
}

// Returns the content as it stands in the message, with the transfer encoding not undone, since
// CheckContent judges the encoded form. The stream belongs to the part, so it is not released
// here, and it is rewound before and after for other readers.
QByteArray EncodedContent(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    GMimeStream* stream = wrapper ? g_mime_data_wrapper_get_stream(wrapper) : nullptr;
    if (!stream)
        return {};
    g_mime_stream_reset(stream);
    QByteArray out;
    char buffer[8192];
    for (;;) {
        const ssize_t got = g_mime_stream_read(stream, buffer, sizeof buffer);
        // Zero is the end and a negative count an error; both end the reading with what has come
        // so far.
        if (got <= 0)
            break;
        out.append(buffer, got);
    }
    g_mime_stream_reset(stream);
    return out;
}

// A leaf part's content as its transfer encoding declares it.
void CheckContent(GMimePart* part, bool eightBitAllowed, const QString& where, QStringList& faults)
{
    const GMimeContentEncoding encoding = g_mime_part_get_content_encoding(part);
    const QByteArray content = EncodedContent(part);
    const QList<QByteArray> lines = content.split('\n');
    // Reports the first line that does not fit and stops, so a badly encoded part gives one fault
    // for each rule and not one for each line. The CR of a CRLF is taken off before the test.
    auto eachLine = [&](const std::function<bool(const QByteArray&)>& fits, const QString& fault) {
        for (const QByteArray& raw : lines)
            if (!fits(raw.endsWith('\r') ? raw.chopped(1) : raw)) {
                faults << where + fault + QStringLiteral(": ") + Shown(raw);
                return;
            }
    };
    switch (encoding) {
    // A part that names no transfer encoding is held to the rule for 7bit.
    case GMIME_CONTENT_ENCODING_DEFAULT:
    case GMIME_CONTENT_ENCODING_7BIT:
        if (!eightBitAllowed)
            eachLine([](const QByteArray& line) { return !g_mime_utils_text_is_8bit(
                                                      reinterpret_cast<const unsigned char*>(line.constData()),
                                                      static_cast<size_t>(line.size())); },
                     QStringLiteral("content declared 7bit holds 8-bit bytes"));
        break;
    case GMIME_CONTENT_ENCODING_8BIT:
        break;
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE: {
        // Tab, space and printable ASCII other than the equals sign, or an equals sign with two
        // uppercase hex digits; a lone one at the end of a line is a soft break. So a=3D1 and
        // text= pass, while a=b fails.
        static const QRegularExpression qp(QStringLiteral("^([\\t -<>-~]|=[0-9A-F]{2})*=?$"));
        eachLine([](const QByteArray& line) { return line.size() <= kMaxEncodedLine; },
                 QStringLiteral("a quoted-printable line over 76 characters"));
        eachLine([](const QByteArray& line) { return qp.match(QString::fromLatin1(line)).hasMatch(); },
                 QStringLiteral("a line that is not quoted-printable"));
        break;
    }
    case GMIME_CONTENT_ENCODING_BASE64: {
        static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));
        eachLine([](const QByteArray& line) { return line.size() <= kMaxEncodedLine; },
                 QStringLiteral("a base64 line over 76 characters"));
        eachLine([](const QByteArray& line) { return base64.match(QString::fromLatin1(line)).hasMatch(); },
                 QStringLiteral("a line that is not base64"));
        break;
    }
    // Binary and uuencode end up here, as do values GMime may add.
    default:
        faults << where + QStringLiteral("content in a transfer encoding mail may not use.");
        break;
    }
}

// Tells whether the object's own header announces 8-bit content; a missing header means it does
// not. CheckObject asks this of the part that wraps an attached message.
bool DeclaredEightBit(GMimeObject* object)
{
    const char* declared = g_mime_object_get_header(object, "Content-Transfer-Encoding");
    if (!declared)
        return false;
    const QByteArray value = QByteArray(declared).trimmed().toLower();
    return value == "8bit" || value == "binary";
}

// Walks down the MIME tree, checking the headers of each object and the content of each leaf.
// where grows on the way, so a fault may begin with part 2: attached message: Subject.
// eightBitAllowed is handed down unchanged except into an attached message, where the wrapping
// part's 8bit or binary declaration also turns it on.
void CheckObject(GMimeObject* object, bool eightBitAllowed, const QString& where, QStringList& faults)
{
    if (GMIME_IS_MESSAGE(object)) {
        CheckHeaders(object, eightBitAllowed, where, faults);
        if (GMimeObject* body = g_mime_message_get_mime_part(GMIME_MESSAGE(object)))
            CheckObject(body, eightBitAllowed, where, faults);
        return;
    }
    CheckHeaders(object, eightBitAllowed, where, faults);
    if (GMIME_IS_MULTIPART(object)) {
        const char* boundary = g_mime_multipart_get_boundary(GMIME_MULTIPART(object));
        // A missing boundary counts as length 0 and is reported as too short.
        const qsizetype length = boundary ? static_cast<qsizetype>(strlen(boundary)) : 0;
        if (length < 1 || length > 70)
            faults << where + QStringLiteral("a multipart boundary of %1 characters (1 to 70).").arg(length);
        const int count = g_mime_multipart_get_count(GMIME_MULTIPART(object));
        for (int i = 0; i < count; ++i)
            CheckObject(g_mime_multipart_get_part(GMIME_MULTIPART(object), i), eightBitAllowed,
                        where + QStringLiteral("part %1: ").arg(i + 1), faults);
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
            CheckObject(GMIME_OBJECT(inner), eightBitAllowed || DeclaredEightBit(object),
                        where + QStringLiteral("attached message: "), faults);
    } else if (GMIME_IS_PART(object)) {
        CheckContent(GMIME_PART(object), eightBitAllowed, where, faults);
    }
}

// GMime calls this for each thing its parser objects to while it reads; data is the list that
// Faults registered with the callback, so that list must outlive the parsing.
void OnStrictWarning(gint64 offset, GMimeParserWarning code, const gchar* item, gpointer data)
{
    auto* faults = static_cast<QStringList*>(data);
    *faults << QStringLiteral("GMime's strict reading warns (%1) at byte %2: %3")
                   .arg(int(code))
                   .arg(offset)
                   .arg(Shown(QByteArray(item ? item : "")));
}

}  // namespace

// Returns the breaches found, an empty list when there are none. The options are used by the
// parser and by the reading of each address field, so they are freed only after the block that
// holds both.
QStringList Faults(const QByteArray& wire)
{
    Outlook::detail::EnsureGMime();
    QStringList faults;
    CheckLines(wire, faults);

    GMimeParserOptions* options = g_mime_parser_options_new();
    g_mime_parser_options_set_address_compliance_mode(options, GMIME_RFC_COMPLIANCE_STRICT);
    g_mime_parser_options_set_parameter_compliance_mode(options, GMIME_RFC_COMPLIANCE_STRICT);
    g_mime_parser_options_set_rfc2047_compliance_mode(options, GMIME_RFC_COMPLIANCE_STRICT);
    // With this off, a bare name such as bob does not pass as an address.
    g_mime_parser_options_set_allow_addresses_without_domain(options, FALSE);
    g_mime_parser_options_set_warning_callback(options, OnStrictWarning, &faults);
    {
        GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(wire.constData(), static_cast<size_t>(wire.size())));
        GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
        GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options));
        if (!message) {
            faults << QStringLiteral("GMime's strict reading finds no message.");
        } else {
            CheckFieldCounts(GMIME_OBJECT(message.get()), faults);
            // Every address field read again on its own, so that the strict reader sees each list.
            for (const char* name : {"From", "Sender", "Reply-To", "To", "Cc", "Bcc", "Disposition-Notification-To"})
                if (const char* value = g_mime_object_get_header(GMIME_OBJECT(message.get()), name)) {
                    GPtr<InternetAddressList> list(internet_address_list_parse(options, value));
                    if (!list || internet_address_list_length(list.get()) == 0)
                        faults << QStringLiteral("%1: no address can be read.").arg(QLatin1String(name));
                }
            // Nothing encloses the message, so the walk starts with 8-bit text not allowed. A part
            // that declares 8bit itself is still accepted by CheckContent.
            CheckObject(GMIME_OBJECT(message.get()), false, QString(), faults);
        }
    }
    g_mime_parser_options_free(options);

    // The same bytes also go through the program's own reader, and each warning it gives counts as
    // a fault even when GMime accepted the message.
    for (const QString& warning : Outlook::ParseMessage(wire).warnings)
        faults << QStringLiteral("The client's reader notes: ") + warning;
    return faults;
}

// ADD_FAILURE marks the running test as failed without leaving it, so the caller's later checks
// still run. All faults of the message go into one failure, headed by what.
void Expect(const QByteArray& wire, const QString& what)
{
    const QStringList faults = Faults(wire);
    if (!faults.isEmpty())
        ADD_FAILURE() << (what.isEmpty() ? QStringLiteral("The sent message") : what).toStdString()
                      << " breaks the rules of mail:\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
}

void ExpectOutboxesBeneath(const QString& root)
{
    if (root.isEmpty())
        return;
    // The profiles lie beneath hidden folders (".local/share").
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        // Only the folder directly around the file decides: outbox/a.eml is checked,
        // outbox/old/a.eml is not.
        if (!path.endsWith(QLatin1String(".eml")) || QFileInfo(path).dir().dirName() != QLatin1String("outbox"))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            Expect(file.readAll(), path);
    }
}

}  // namespace StrictMail
