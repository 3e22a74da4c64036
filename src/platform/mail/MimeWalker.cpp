#include "platform/mail/MimeWalker.h"

#include "platform/mail/MailCharsets.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <vector>

namespace Outlook::detail {
namespace {

constexpr int kMaxWarnings = 50;
// Multipart sections nested deeper than this are not opened (real mail nests a handful).
constexpr int kMaxDepth = 100;

// GMime ends a part's content before the next delimiter by as many bytes as the delimiter's own
// line end has (two for CRLF), whatever the line break before the delimiter is: a part ending in a
// bare LF in CRLF mail loses its last character. Only the line break before a delimiter belongs to
// it, so the content is made to end just before that line break.
void EndBeforeDelimiterLineBreak(GMimeStream* content)
{
    if (!GMIME_IS_STREAM_MEM(content) || content->bound_end < 0)
        return;
    const GByteArray* buffer = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(content));
    if (!buffer)
        return;
    const auto* data = reinterpret_cast<const char*>(buffer->data);
    const gint64 size = buffer->len;
    const gint64 start = content->bound_start;
    const gint64 end = content->bound_end;
    const auto opensDelimiter = [&](gint64 at) {
        return at >= 1 && at + 1 < size && data[at - 1] == '\n' && data[at] == '-' && data[at + 1] == '-';
    };
    gint64 delimiter = end + 1;
    if (!opensDelimiter(delimiter)) {
        delimiter = end + 2;
        if (!opensDelimiter(delimiter))
            return;
    }
    gint64 fixed = delimiter - 1;
    if (fixed > start && data[fixed - 1] == '\r')
        --fixed;
    fixed = std::max(fixed, start);
    if (fixed != end)
        g_mime_stream_set_bounds(content, start, fixed);
}

// Decoded content of a leaf part, in one pass from the (encoded) source without an intermediate
// copy.
QByteArray DecodedContent(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return {};
    GMimeStream* source = g_mime_data_wrapper_get_stream(wrapper);
    if (!source)
        return {};
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(wrapper);
    EndBeforeDelimiterLineBreak(source);
    g_mime_stream_reset(source);
    const gint64 length = g_mime_stream_length(source);
    QByteArray out;
    if (length > 0)
        out.reserve(static_cast<qsizetype>(
            encoding == GMIME_CONTENT_ENCODING_BASE64 ? length / 4 * 3 + 4 : length));
    ContentDecoder decoder(encoding, out);
    // Read in chunks of up to 256 KB; a short part needs no more than its own length (the buffer
    // is zeroed, and most parts are a few hundred bytes).
    constexpr gint64 kChunk = 256 * 1024;
    std::vector<char> buffer(static_cast<size_t>(length > 0 ? std::min(length, kChunk) : kChunk));
    for (;;) {
        const ssize_t got = g_mime_stream_read(source, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        decoder.Add(buffer.data(), static_cast<size_t>(got));
    }
    decoder.Finish();
    return out;
}

QString MimeTypeOf(GMimeObject* object)
{
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (!type)
        return QStringLiteral("application/octet-stream");
    GChars mime(g_mime_content_type_get_mime_type(type));
    return FromUtf8(mime.get()).toLower();
}

QString ExtensionFor(const QString& mimeType)
{
    static const QHash<QString, QString> known = {
        {QStringLiteral("text/plain"), QStringLiteral(".txt")},
        {QStringLiteral("text/html"), QStringLiteral(".htm")},
        {QStringLiteral("text/calendar"), QStringLiteral(".ics")},
        {QStringLiteral("text/csv"), QStringLiteral(".csv")},
        {QStringLiteral("image/png"), QStringLiteral(".png")},
        {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")},
        {QStringLiteral("image/gif"), QStringLiteral(".gif")},
        {QStringLiteral("application/pdf"), QStringLiteral(".pdf")},
        {QStringLiteral("application/zip"), QStringLiteral(".zip")},
        {QStringLiteral("message/rfc822"), QStringLiteral(".eml")},
        {QStringLiteral("message/delivery-status"), QStringLiteral(".txt")}};
    if (mimeType.startsWith(QStringLiteral("multipart/")))
        return QStringLiteral(".eml");  // a MIME section with its headers reads as a message
    return known.value(mimeType, QStringLiteral(".dat"));
}

// The MIME text of a part or message as it would be sent, with CRLF line ends.
QByteArray MimeText(GMimeObject* object)
{
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    GMimeFormatOptions* format = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    g_mime_object_write_to_stream(object, format, out.get());
    g_mime_format_options_free(format);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data),
                      static_cast<qsizetype>(bytes->len));
}

bool IsInlineDisposition(GMimeObject* object, const QString& contentId)
{
    const char* disposition = g_mime_object_get_disposition(object);
    if (disposition && *disposition)
        return g_ascii_strcasecmp(disposition, "inline") == 0;
    return !contentId.isEmpty();
}

}  // namespace

ContentDecoder::ContentDecoder(GMimeContentEncoding encoding, QByteArray& out)
    : m_decode(encoding == GMIME_CONTENT_ENCODING_BASE64 || encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
               encoding == GMIME_CONTENT_ENCODING_UUENCODE),
      m_out(out)
{
    g_mime_encoding_init_decode(&m_state, encoding);
}

void ContentDecoder::Add(const char* data, size_t length)
{
    if (!m_decode) {
        m_out.append(data, static_cast<qsizetype>(length));
        return;
    }
    const qsizetype at = m_out.size();
    m_out.resize(at + static_cast<qsizetype>(g_mime_encoding_outlen(&m_state, length)));
    const size_t made = g_mime_encoding_step(&m_state, data, length, m_out.data() + at);
    m_out.resize(at + static_cast<qsizetype>(made));
}

void ContentDecoder::Finish()
{
    if (!m_decode)
        return;
    const qsizetype at = m_out.size();
    m_out.resize(at + static_cast<qsizetype>(g_mime_encoding_outlen(&m_state, 0)) + 4);
    const size_t made = g_mime_encoding_flush(&m_state, nullptr, 0, m_out.data() + at);
    m_out.resize(at + static_cast<qsizetype>(made));
}

void AddWarning(ParseState* state, const QString& text)
{
    if (state->warnings->size() >= kMaxWarnings || state->seen.contains(text))
        return;
    state->seen.insert(text);
    *state->warnings << text;
}

MimeWalker::MimeWalker(ParsedMessage& message, ParseState& state, GMimeParserOptions* options)
    : m_message(message), m_state(state), m_options(options)
{
}

void MimeWalker::Visit(GMimeObject* object, bool bodyAllowed)
{
    // Depth first with a stack of its own, so that deep input never deepens the call stack.
    // Siblings are pushed last first; a part's right to the body is settled when it is taken,
    // because in a mixed section it depends on whether an earlier sibling gave one.
    m_pending.push_back({object, 1, bodyAllowed, false});
    while (!m_pending.empty()) {
        const Pending next = m_pending.back();
        m_pending.pop_back();
        const bool allowed = next.bodyAllowed && !(next.unlessBody && HaveBody());
        if (GMIME_IS_MESSAGE_PART(next.object)) {
            AttachMessage(GMIME_MESSAGE_PART(next.object));
        } else if (GMIME_IS_MULTIPART(next.object)) {
            if (next.depth > kMaxDepth)
                KeepUnsplit(next.object);
            else
                VisitMultipart(GMIME_MULTIPART(next.object), allowed, next.depth);
        } else if (GMIME_IS_PART(next.object)) {
            VisitLeaf(GMIME_PART(next.object), allowed);
        }
    }
}

void MimeWalker::VisitMultipart(GMimeMultipart* multipart, bool bodyAllowed, int depth)
{
    GMimeObject* object = GMIME_OBJECT(multipart);
    const int count = g_mime_multipart_get_count(multipart);
    if (count == 0) {
        // The boundary never came: whatever the section holds is left in its prologue.
        QByteArray text = QByteArray(g_mime_multipart_get_prologue(multipart));
        const char* epilogue = g_mime_multipart_get_epilogue(multipart);
        if (epilogue)
            text += epilogue;
        if (IsBlank(text))
            return;
        if (bodyAllowed && ReparseWithFoundBoundary(object, text, depth))
            return;
        AddWarning(&m_state, QStringLiteral("A multipart section has no parts; its raw text "
                                            "was kept."));
        const QString decoded = DecodeText(
            text, g_mime_object_get_content_type_parameter(object, "charset"),
            *m_state.warnings);
        if (bodyAllowed && !m_havePlain) {
            m_message.body = decoded;
            m_havePlain = true;
        } else {
            AddAttachment(QString(), QStringLiteral("text/plain"), text, QString(), false);
        }
        return;
    }
    GMimeContentType* type = g_mime_object_get_content_type(object);
    const bool alternative = g_mime_content_type_is_type(type, "multipart", "alternative");
    const bool related = g_mime_content_type_is_type(type, "multipart", "related");
    int root = 0;
    if (related) {
        // The root part is the one named by start=, else the first.
        const char* start = g_mime_object_get_content_type_parameter(object, "start");
        if (start && *start) {
            QByteArray id(start);
            id = id.trimmed();
            if (id.startsWith('<') && id.endsWith('>'))
                id = id.mid(1, id.size() - 2);
            for (int i = 0; i < count; ++i) {
                const char* cid =
                    g_mime_object_get_content_id(g_mime_multipart_get_part(multipart, i));
                if (cid && id == cid) {
                    root = i;
                    break;
                }
            }
        }
    }
    for (int i = count - 1; i >= 0; --i) {
        Pending child{g_mime_multipart_get_part(multipart, i), depth + 1, bodyAllowed, false};
        if (related)
            child.bodyAllowed = bodyAllowed && i == root;
        else if (!alternative)
            child.unlessBody = true;
        m_pending.push_back(child);
    }
}

// A multipart nested deeper than the walk goes: the section is kept whole, as one attachment of
// its own MIME text, so nothing below it is lost.
void MimeWalker::KeepUnsplit(GMimeObject* object)
{
    AddWarning(&m_state, QStringLiteral("The MIME structure is nested more than %1 levels deep; "
                                        "the parts below were kept unsplit as an attachment.")
                             .arg(kMaxDepth));
    AddAttachment(QString(), MimeTypeOf(object), MimeText(object), QString(), false);
}

// A multipart whose declared boundary never appears, but whose text opens with a delimiter
// line of another boundary (a sender that changed one and not the other): split it with that.
bool MimeWalker::ReparseWithFoundBoundary(GMimeObject* object, const QByteArray& text, int depth)
{
    qsizetype begin = 0;
    while (begin < text.size() && isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    qsizetype end = text.indexOf('\n', begin);
    const QByteArray first = text.mid(begin, (end < 0 ? text.size() : end) - begin).trimmed();
    if (!first.startsWith("--") || first.size() < 3 || first.size() > 72 ||
        first.contains(' ') || first.contains('"'))
        return false;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    const QByteArray section =
        QByteArray("Content-Type: multipart/") +
        (type ? g_mime_content_type_get_media_subtype(type) : "mixed") + "; boundary=\"" +
        first.mid(2) + "\"\n\n" + text;
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(
        section.constData(), static_cast<size_t>(section.size())));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeObject> part(g_mime_parser_construct_part(parser.get(), m_options));
    if (!part || !GMIME_IS_MULTIPART(part.get()) ||
        g_mime_multipart_get_count(GMIME_MULTIPART(part.get())) == 0)
        return false;
    AddWarning(&m_state, QStringLiteral("A multipart section did not use its declared "
                                        "boundary; it was split at the boundary it used."));
    // The new section stands in for the old one, at its depth; it lives as long as the walk.
    m_pending.push_back({part.get(), depth, true, false});
    m_reparsed.push_back(std::move(part));
    return true;
}

void MimeWalker::VisitLeaf(GMimePart* part, bool bodyAllowed)
{
    GMimeObject* object = GMIME_OBJECT(part);
    GMimeContentType* type = g_mime_object_get_content_type(object);
    const bool plain = g_mime_content_type_is_type(type, "text", "plain");
    const bool html = g_mime_content_type_is_type(type, "text", "html");
    const char* disposition = g_mime_object_get_disposition(object);
    const bool attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
    const char* fileName = g_mime_part_get_filename(part);
    const bool named = fileName && *fileName;
    if (bodyAllowed && !attachment && !named &&
        ((plain && !m_havePlain) || (html && !m_haveHtml))) {
        const QByteArray bytes = DecodedContent(part);
        QByteArray charset = g_mime_object_get_content_type_parameter(object, "charset");
        if (html && charset.isEmpty())
            charset = MetaCharset(bytes);
        QString text = DecodeText(bytes, charset, *m_state.warnings);
        if (plain) {
            const char* format = g_mime_object_get_content_type_parameter(object, "format");
            if (format && g_ascii_strcasecmp(format, "flowed") == 0) {
                const char* delsp = g_mime_object_get_content_type_parameter(object, "delsp");
                text = Unflow(text, delsp && g_ascii_strcasecmp(delsp, "yes") == 0);
            }
            m_message.body = text;
            m_havePlain = true;
        } else {
            m_message.htmlBody = text;
            m_haveHtml = true;
        }
        return;
    }
    const QString contentId = FromUtf8(g_mime_object_get_content_id(object));
    AddAttachment(named ? QString::fromUtf8(fileName) : QString(), MimeTypeOf(object),
                  DecodedContent(part), contentId, IsInlineDisposition(object, contentId));
}

void MimeWalker::AttachMessage(GMimeMessagePart* part)
{
    GMimeObject* object = GMIME_OBJECT(part);
    GMimeMessage* inner = g_mime_message_part_get_message(part);
    QByteArray data;
    QString subject;
    if (inner) {
        data = MimeText(GMIME_OBJECT(inner));
        subject = FromUtf8(g_mime_message_get_subject(inner));
    }
    QString name = FromUtf8(g_mime_object_get_content_disposition_parameter(object, "filename"));
    if (SafeFileName(name).isEmpty() && !SafeFileName(subject).isEmpty())
        name = subject + QStringLiteral(".eml");
    const QString contentId = FromUtf8(g_mime_object_get_content_id(object));
    AddAttachment(name, MimeTypeOf(object), data, contentId, false);
}

void MimeWalker::AddAttachment(const QString& fileName, const QString& mimeType,
                               const QByteArray& data, const QString& contentId, bool inlinePart)
{
    ParsedAttachment attachment;
    attachment.fileName = SafeFileName(fileName);
    if (attachment.fileName.isEmpty())
        attachment.fileName = QStringLiteral("attachment%1%2")
                                  .arg(m_message.attachments.size() + 1)
                                  .arg(ExtensionFor(mimeType));
    attachment.mimeType = mimeType;
    attachment.data = data;
    attachment.contentId = contentId;
    attachment.inlinePart = inlinePart;
    m_message.attachments << attachment;
}

// The charset an HTML document names in a meta tag, if any.
QByteArray MimeWalker::MetaCharset(const QByteArray& html)
{
    static const QRegularExpression meta(
        QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_.:\\-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match =
        meta.match(QString::fromLatin1(html.left(4096)));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

}  // namespace Outlook::detail
