#include "platform/mail/MailReading.h"

#include "platform/mail/MailCharsets.h"

#include <array>
#include <cstring>
#include <vector>

namespace Outlook::detail {
namespace {

// Past this many fields a header block goes to the MIME tree reading (the duplicate check below
// compares each field with every other).
constexpr size_t kMaxPlainFields = 64;

struct Field
{
    QByteArrayView name;
    QByteArrayView raw;  // after the colon, through the line end of its last line
};

bool IsNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_';
}

// Printable ASCII or a tab: text that no charset or encoded-word reading could change.
bool IsPlainText(const char* text, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t') || c > 0x7E)
            return false;
        if (c == '=' && i + 1 < length && text[i + 1] == '?')
            return false;
    }
    return true;
}

bool SameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Splits a header block into fields; false unless every line is a field or a folded
// continuation of one in plain text, and an empty line ends the block (bodyStart is the byte after
// it). The block may be empty.
bool SplitFields(const char* data, qsizetype length, std::vector<Field>& fields,
                 qsizetype& headerEnd, qsizetype& bodyStart)
{
    qsizetype pos = 0;
    for (;;) {
        const char* nl = static_cast<const char*>(memchr(data + pos, '\n', length - pos));
        if (!nl)
            return false;
        const qsizetype lineEnd = nl - data;
        qsizetype textEnd = lineEnd;
        if (textEnd > pos && data[textEnd - 1] == '\r')
            --textEnd;
        if (textEnd == pos) {
            headerEnd = pos;
            bodyStart = lineEnd + 1;
            return true;
        }
        if (!IsPlainText(data + pos, textEnd - pos))
            return false;
        if (data[pos] == ' ' || data[pos] == '\t') {
            if (fields.empty() || IsBlank(data + pos, textEnd - pos))
                return false;
            Field& last = fields.back();
            last.raw = QByteArrayView(last.raw.data(), data + lineEnd + 1 - last.raw.data());
        } else {
            qsizetype colon = pos;
            while (colon < textEnd && IsNameChar(data[colon]))
                ++colon;
            if (colon == pos || colon == textEnd || data[colon] != ':' ||
                fields.size() == kMaxPlainFields)
                return false;
            fields.push_back({QByteArrayView(data + pos, colon - pos),
                              QByteArrayView(data + colon + 1, lineEnd + 1 - (colon + 1))});
        }
        pos = lineEnd + 1;
    }
}

// A field that may be given more than once: a trace field, which each hop or delivery may add
// again (only the first Received is read, by either reading), the MIME version, or an X- field
// that neither reading reads. GMime warns about a repeat of none of them.
bool MayRepeat(QByteArrayView name)
{
    if (name.size() > 2 && SameName(name.first(2), "X-"))
        return !SameName(name, "X-Priority") && !SameName(name, "X-MSMail-Priority") &&
               !SameName(name, "X-Confirm-Reading-To");
    return SameName(name, "Received") || SameName(name, "Delivered-To") ||
           SameName(name, "Return-Path") || SameName(name, "MIME-Version");
}

// A field given twice gets GMime's duplicate warnings and its last-one-wins reading; only the
// fields that may repeat do so here.
bool EachFieldOnce(const std::vector<Field>& fields)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (MayRepeat(fields[i].name))
            continue;
        for (size_t j = i + 1; j < fields.size(); ++j)
            if (SameName(fields[i].name, fields[j].name))
                return false;
    }
    return true;
}

bool IsCharsetChar(char c)
{
    return IsNameChar(c) || c == '.' || c == ':';
}

// A character of a MIME boundary other than a space.
bool IsBoundaryChar(char c)
{
    return IsNameChar(c) || (c != 0 && strchr("'()+,./:=?", c));
}

// The parameters after a content type's "type/subtype": each of a plain name and a value (plain or
// quoted) of characters that valueChar takes, none given twice; read(name, value) is called for
// each and may refuse it. False for anything else.
template <typename ValueChar, typename Read>
bool ReadParameters(QByteArrayView type, qsizetype semicolon, ValueChar valueChar, Read read)
{
    std::vector<QByteArrayView> names;
    while (semicolon >= 0) {
        const qsizetype next = type.indexOf(';', semicolon + 1);
        const QByteArrayView parameter =
            type.sliced(semicolon + 1, (next < 0 ? type.size() : next) - semicolon - 1).trimmed();
        semicolon = next;
        const qsizetype equals = parameter.indexOf('=');
        if (equals <= 0)
            return false;
        const QByteArrayView name = parameter.first(equals);
        QByteArrayView value = parameter.sliced(equals + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.sliced(1, value.size() - 2);
        if (value.isEmpty())
            return false;
        for (const char c : name)
            if (!IsNameChar(c))
                return false;
        for (const char c : value)
            if (!valueChar(c))
                return false;
        for (const QByteArrayView earlier : names)
            if (SameName(earlier, name))
                return false;
        names.push_back(name);
        if (!read(name, value))
            return false;
    }
    return true;
}

// The "type/subtype" of a content type, and where its parameters start (-1: none).
QByteArrayView MimeTypeOf(QByteArrayView type, qsizetype& semicolon)
{
    semicolon = type.indexOf(';');
    return type.first(semicolon < 0 ? type.size() : semicolon).trimmed();
}

// What the content type of a single text part says about reading it.
struct TextType
{
    bool html = false;
    QByteArray charset;
    bool flowed = false;  // text/plain in format=flowed
    bool delSp = false;
};

// "text/plain" or "text/html", alone or with parameters of plain names and values (a value plain
// or quoted), none given twice and none that makes the part an attachment (name) or that the MIME
// tree reading reads besides charset and, for plain text, format and delsp; false for any other.
bool ReadTextType(QByteArrayView type, TextType& text)
{
    qsizetype semicolon = -1;
    const QByteArrayView mimeType = MimeTypeOf(type, semicolon);
    text.html = SameName(mimeType, "text/html");
    if (!text.html && !SameName(mimeType, "text/plain"))
        return false;
    return ReadParameters(type, semicolon, IsCharsetChar, [&](QByteArrayView name, QByteArrayView value) {
        if (SameName(name, "charset")) {
            text.charset = value.toByteArray();
        } else if (SameName(name, "format") || SameName(name, "delsp")) {
            if (text.html)
                return false;
            (SameName(name, "format") ? text.flowed : text.delSp) =
                SameName(value, SameName(name, "format") ? "flowed" : "yes");
        } else if (SameName(name, "name")) {
            return false;
        }
        return true;
    });
}

// The multipart kinds the plain reading splits, as the MIME tree walk picks their body parts:
// an alternative gives its first plain and first HTML part, a mixed or related one its first part.
enum class MultipartKind
{
    Alternative,
    Mixed,
    Related,
};

struct MultipartType
{
    MultipartKind kind = MultipartKind::Mixed;
    QByteArrayView boundary;
};

// "multipart/alternative", "/mixed" or "/related" with a boundary and other plain parameters;
// a related one without a start (its root part is then its first).
bool ReadMultipartType(QByteArrayView type, MultipartType& multipart)
{
    qsizetype semicolon = -1;
    const QByteArrayView mimeType = MimeTypeOf(type, semicolon);
    if (SameName(mimeType, "multipart/alternative"))
        multipart.kind = MultipartKind::Alternative;
    else if (SameName(mimeType, "multipart/mixed"))
        multipart.kind = MultipartKind::Mixed;
    else if (SameName(mimeType, "multipart/related"))
        multipart.kind = MultipartKind::Related;
    else
        return false;
    return ReadParameters(type, semicolon, IsBoundaryChar,
                          [&](QByteArrayView name, QByteArrayView value) {
                              if (SameName(name, "boundary"))
                                  multipart.boundary = value;
                              return !SameName(name, "start");
                          }) &&
           !multipart.boundary.isEmpty() && multipart.boundary.size() <= 70;
}

// A transfer encoding the plain reading decodes as the MIME tree reading does.
bool ReadTransferEncoding(QByteArrayView value, GMimeContentEncoding& encoding)
{
    static const std::array<std::pair<const char*, GMimeContentEncoding>, 5> known = {{
        {"7bit", GMIME_CONTENT_ENCODING_7BIT},
        {"8bit", GMIME_CONTENT_ENCODING_8BIT},
        {"binary", GMIME_CONTENT_ENCODING_BINARY},
        {"quoted-printable", GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE},
        {"base64", GMIME_CONTENT_ENCODING_BASE64},
    }};
    for (const auto& [name, code] : known) {
        if (SameName(value, name)) {
            encoding = code;
            return true;
        }
    }
    return false;
}

// A character of an atom, or a dot.
bool IsAddressChar(char c)
{
    return IsNameChar(c) || (c != 0 && strchr(".!#$%&'*+/=?^`{|}~", c));
}

// local@domain of letters, digits and . _ + - (domain: - only), no empty part, no label in
// punycode (GMime shows those decoded).
bool IsPlainAddress(QByteArrayView address)
{
    const qsizetype at = address.indexOf('@');
    if (at <= 0 || at == address.size() - 1)
        return false;
    const QByteArrayView local = address.first(at);
    if (local.front() == '.' || local.back() == '.' || local.contains(".."))
        return false;
    for (const char c : local)
        if (!IsAddressChar(c))
            return false;
    qsizetype label = at + 1;
    for (qsizetype i = at + 1; i <= address.size(); ++i) {
        if (i < address.size() && address[i] != '.') {
            if (!IsNameChar(address[i]) || address[i] == '_')
                return false;
            continue;
        }
        const QByteArrayView part = address.sliced(label, i - label);
        if (part.isEmpty() || (part.size() >= 4 && SameName(part.first(4), "xn--")))
            return false;
        label = i + 1;
    }
    return true;
}

// Text as GMime's address readers give it: an empty text is empty, not null.
QString AddressText(QByteArrayView text)
{
    return text.isEmpty() ? QString::fromUtf8("") : QString::fromLatin1(text);
}

bool IsPhraseChar(char c)
{
    return IsAddressChar(c) || c == ' ';
}

// Inside a quoted name: anything printable but a quote or a backslash.
bool IsQuotedNameChar(char c)
{
    return c >= ' ' && c <= '~' && c != '"' && c != '\\';
}

// One address of a list: "local@domain", "<local@domain>", a display name of words of atom
// characters (or a quoted one of any printable text but quotes and backslashes) before
// "<local@domain>", or "local@domain (name)" with a name of words, which GMime takes as the
// display name.
bool PlainAddress(QByteArrayView text, ParsedAddress& parsed)
{
    text = text.trimmed();
    if (text.endsWith(')')) {
        const qsizetype open = text.indexOf('(');
        if (open < 0)
            return false;
        const QByteArrayView address = text.first(open).trimmed();
        const QByteArrayView name = text.sliced(open + 1, text.size() - open - 2);
        if (!IsPlainAddress(address))
            return false;
        for (const char c : name)
            if (!IsPhraseChar(c))
                return false;
        parsed = {AddressText(name.trimmed()), AddressText(address)};
        return true;
    }
    if (!text.endsWith('>')) {
        if (!IsPlainAddress(text))
            return false;
        parsed = {AddressText({}), AddressText(text)};
        return true;
    }
    const qsizetype open = text.lastIndexOf('<');
    if (open < 0 || !IsPlainAddress(text.sliced(open + 1, text.size() - open - 2)))
        return false;
    QByteArrayView name = text.first(open).trimmed();
    const bool quoted = name.size() >= 2 && name.front() == '"' && name.back() == '"';
    if (quoted)
        name = name.sliced(1, name.size() - 2);
    // GMime's reader refuses a bare name that opens with a dot.
    if (!quoted && name.startsWith('.'))
        return false;
    for (const char c : name)
        if (quoted ? !IsQuotedNameChar(c) : !IsPhraseChar(c))
            return false;
    parsed = {AddressText(name.trimmed()),
              AddressText(text.sliced(open + 1, text.size() - open - 2))};
    return true;
}

// "name:;" or "name: ;" with a name of plain words: a group without members, which gives no
// address.
bool IsEmptyGroup(QByteArrayView text)
{
    if (!text.endsWith(';'))
        return false;
    text.chop(1);
    text = text.trimmed();
    if (!text.endsWith(':'))
        return false;
    text.chop(1);
    if (text.isEmpty() || text.front() == ' ' || text.front() == '.')
        return false;
    for (const char c : text)
        if (!IsPhraseChar(c))
            return false;
    return true;
}

// A list of plain addresses, none or more, read as GMime reads it; false for anything else. The
// list may be folded between addresses; GMime keeps a fold inside an address's name.
bool PlainAddressList(QByteArrayView raw, QList<ParsedAddress>& out)
{
    raw = raw.trimmed();
    if (raw.isEmpty() || IsEmptyGroup(raw))
        return true;
    qsizetype begin = 0;
    bool inQuotes = false;
    for (qsizetype i = 0; i <= raw.size(); ++i) {
        if (i < raw.size() && raw[i] == '"')
            inQuotes = !inQuotes;
        if (i < raw.size() && (raw[i] != ',' || inQuotes))
            continue;
        const QByteArrayView text = raw.sliced(begin, i - begin).trimmed();
        ParsedAddress parsed;
        if (text.contains('\n') || !PlainAddress(text, parsed))
            return false;
        out << parsed;
        begin = i + 1;
    }
    return !inQuotes;
}

// The address fields GMime's message reads, and where each one's addresses go.
constexpr struct
{
    const char* name;
    GMimeAddressType type;
} kAddressFields[] = {{"From", GMIME_ADDRESS_TYPE_FROM},         {"Sender", GMIME_ADDRESS_TYPE_SENDER},
                      {"Reply-To", GMIME_ADDRESS_TYPE_REPLY_TO}, {"To", GMIME_ADDRESS_TYPE_TO},
                      {"Cc", GMIME_ADDRESS_TYPE_CC},             {"Bcc", GMIME_ADDRESS_TYPE_BCC}};

using AddressLists = std::array<QList<ParsedAddress>, GMIME_ADDRESS_TYPE_BCC + 1>;

// Every address field read as plain addresses; false if one is not (GMime's message keeps what
// it could read of a broken list, which its stand-alone reader does not give).
bool ReadAddressFields(const std::vector<Field>& fields, AddressLists& lists)
{
    for (const Field& field : fields)
        for (const auto& kind : kAddressFields)
            if (SameName(field.name, kind.name) && !PlainAddressList(field.raw, lists[kind.type]))
                return false;
    return true;
}

class PlainFields : public HeaderFields
{
public:
    PlainFields(std::vector<Field> fields, AddressLists addresses)
        : m_fields(std::move(fields)), m_addresses(std::move(addresses))
    {
        if (const Field* date = find("Date")) {
            const QByteArray text = Unfolded(*date);
            if (!ReadCanonicalDate(text, m_date)) {
                if (GDateTime* read = g_mime_utils_header_decode_date(text.constData())) {
                    m_date = TimeOf(read);
                    g_date_time_unref(read);
                }
            }
        }
        if (const Field* id = find("Message-ID"))
            m_messageId.reset(g_mime_utils_decode_message_id(Unfolded(*id).constData()));
    }

    bool Has(const char* name) const override { return find(name); }

    QByteArray Value(const char* name) const override
    {
        const Field* field = find(name);
        return field ? Unfolded(*field) : QByteArray();
    }

    QString Subject() const override
    {
        const Field* field = find("Subject");
        return field ? DecodeHeaderText(field->raw.toByteArray()) : QString();
    }

    QList<ParsedAddress> Addresses(GMimeAddressType type, const char*) const override
    {
        return m_addresses[type];
    }

    QDateTime Date() const override { return m_date; }
    const char* MessageId() const override { return m_messageId.get(); }

private:
    const Field* find(const char* name) const
    {
        for (const Field& field : m_fields)
            if (SameName(field.name, name))
                return &field;
        return nullptr;
    }

    // The value with its folds undone, trimmed.
    static QByteArray Unfolded(const Field& field)
    {
        QByteArray value;
        value.reserve(field.raw.size());
        qsizetype begin = 0;
        for (qsizetype i = 0; i <= field.raw.size(); ++i) {
            if (i < field.raw.size() && field.raw[i] != '\r' && field.raw[i] != '\n')
                continue;
            value.append(field.raw.sliced(begin, i - begin));
            begin = i + 1;
        }
        return value.trimmed();
    }

    std::vector<Field> m_fields;
    AddressLists m_addresses;
    QDateTime m_date;
    GChars m_messageId;
};

// Digits of a fixed count, or -1.
int Number(QByteArrayView digits)
{
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return digits.isEmpty() ? -1 : value;
}

template <int N>
int IndexOf(QByteArrayView name, const char* const (&names)[N])
{
    for (int i = 0; i < N; ++i)
        if (name == names[i])
            return i;
    return -1;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day)
{
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}


// The content fields of a header block: at most one each of type, transfer encoding and an
// inline disposition, besides a content class (the one GMime's part does not read); false for
// any other content field.
struct ContentFields
{
    const Field* type = nullptr;
    const Field* transferEncoding = nullptr;
    const Field* disposition = nullptr;
};

bool ReadContentFields(const std::vector<Field>& fields, ContentFields& content)
{
    for (const Field& field : fields) {
        if (field.name.size() < 8 || !SameName(field.name.first(8), "Content-"))
            continue;
        if (SameName(field.name, "Content-Type")) {
            content.type = &field;
        } else if (SameName(field.name, "Content-Transfer-Encoding")) {
            content.transferEncoding = &field;
        } else if (SameName(field.name, "Content-Disposition")) {
            if (!SameName(field.raw.trimmed(), "inline"))  // an attachment, or a part with a file name
                return false;
            content.disposition = &field;
        } else if (!SameName(field.name, "Content-Class")) {
            return false;
        }
    }
    return true;
}

// One text part to read as a body: its type, transfer encoding and content.
struct TextPart
{
    TextType type;
    GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
    const char* data = nullptr;
    qsizetype length = 0;
};

bool ReadTextPartType(const ContentFields& content, TextPart& part)
{
    return (!content.type || ReadTextType(content.type->raw.trimmed(), part.type)) &&
           (!content.transferEncoding ||
            ReadTransferEncoding(content.transferEncoding->raw.trimmed(), part.encoding));
}

// Where a content stands: what multipart section it may be.
enum class Nesting
{
    Top,        // any
    InSection,  // in a mixed or related section at the top: an alternative one
    TextOnly,   // none
};

bool SplitParts(const char* data, qsizetype length, const MultipartType& multipart, Nesting nesting,
                std::vector<TextPart>& parts);

// A multipart section's own transfer encoding: none, or one that leaves its text as it is.
bool IsUnencoded(const ContentFields& content)
{
    GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
    return !content.transferEncoding ||
           (ReadTransferEncoding(content.transferEncoding->raw.trimmed(), encoding) &&
            encoding != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE && encoding != GMIME_CONTENT_ENCODING_BASE64);
}

// The body parts of a content with these fields: itself when it is a text part, else the text
// parts of its multipart section.
bool ReadContent(const ContentFields& content, const char* data, qsizetype length, Nesting nesting,
                 std::vector<TextPart>& parts)
{
    MultipartType multipart;
    if (content.type && ReadMultipartType(content.type->raw.trimmed(), multipart))
        return (nesting == Nesting::Top ||
                (nesting == Nesting::InSection && multipart.kind == MultipartKind::Alternative)) &&
               !content.disposition && IsUnencoded(content) &&
               SplitParts(data, length, multipart, nesting, parts);
    TextPart part;
    part.data = data;
    part.length = length;
    if (!ReadTextPartType(content, part))
        return false;
    parts.push_back(part);
    return true;
}

// A part of a multipart section: a header block of content fields, and its content.
bool ReadSectionPart(const char* data, qsizetype length, Nesting nesting, std::vector<TextPart>& parts)
{
    std::vector<Field> fields;
    qsizetype headerEnd = 0;
    qsizetype bodyStart = 0;
    ContentFields content;
    return SplitFields(data, length, fields, headerEnd, bodyStart) && EachFieldOnce(fields) &&
           ReadContentFields(fields, content) &&
           ReadContent(content, data + bodyStart, length - bodyStart, nesting, parts);
}

// The text parts of a multipart section that the MIME tree walk reads as its bodies; false unless
// every line that opens with the delimiter is the delimiter or the closing one, the closing one
// comes, and the parts are text that the walk takes whole as bodies (an alternative's one plain and
// one HTML part at most, a mixed or related section's single part, which may be an alternative
// section at the top).
bool SplitParts(const char* data, qsizetype length, const MultipartType& multipart, Nesting nesting,
                std::vector<TextPart>& parts)
{
    const QByteArray delimiter = "--" + multipart.boundary.toByteArray();
    const bool alternative = multipart.kind == MultipartKind::Alternative;
    const Nesting inner = alternative || nesting != Nesting::Top ? Nesting::TextOnly : Nesting::InSection;
    std::vector<TextPart> found;
    int count = 0;
    qsizetype partStart = -1;  // before the first delimiter
    for (qsizetype pos = 0; pos < length;) {
        const char* nl = static_cast<const char*>(memchr(data + pos, '\n', length - pos));
        const qsizetype lineEnd = nl ? nl - data : length;
        qsizetype textEnd = lineEnd;
        if (textEnd > pos && data[textEnd - 1] == '\r')
            --textEnd;
        const QByteArrayView line(data + pos, textEnd - pos);
        if (line.startsWith(delimiter)) {
            const bool closing = line.size() == delimiter.size() + 2 && line.endsWith("--");
            if (line.size() != delimiter.size() && !closing)
                return false;
            if (partStart >= 0) {
                // The line end before a delimiter belongs to the delimiter.
                qsizetype end = pos - 1;
                if (end > partStart && data[end - 1] == '\r')
                    --end;
                if (end < partStart || !ReadSectionPart(data + partStart, end - partStart, inner, found))
                    return false;
                ++count;
            }
            if (closing)
                break;
            partStart = lineEnd + 1;
        }
        pos = lineEnd + 1;
        if (pos >= length && partStart >= 0)
            return false;  // no closing delimiter
    }
    if (count == 0 || (!alternative && count != 1))
        return false;
    int html = 0;
    for (const TextPart& part : found)
        html += part.type.html;
    if (html > 1 || static_cast<int>(found.size()) - html > 1)
        return false;
    parts.insert(parts.end(), found.begin(), found.end());
    return true;
}

// A text part's content decoded into the body or the HTML body.
void ReadTextPart(const TextPart& part, ParseState& state, ParsedMessage& message)
{
    QByteArray bytes;
    ContentDecoder decoder(part.encoding, bytes);
    decoder.Add(part.data, static_cast<size_t>(part.length));
    decoder.Finish();
    if (part.type.html) {
        message.htmlBody = DecodeText(
            bytes, part.type.charset.isEmpty() ? MimeWalker::MetaCharset(bytes) : part.type.charset,
            *state.warnings);
    } else {
        message.body = DecodeText(bytes, part.type.charset, *state.warnings);
        if (part.type.flowed)
            message.body = Unflow(message.body, part.type.delSp);
    }
}

}  // namespace

bool ReadCanonicalDate(QByteArrayView text, QDateTime& time)
{
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() > 5 && text[3] == ',' && text[4] == ' ') {
        if (IndexOf(text.first(3), kDays) < 0)
            return false;
        text = text.sliced(5);
    }
    QByteArrayView parts[5];
    int count = 0;
    for (qsizetype begin = 0, i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ' ')
            continue;
        if (count == 5)
            return false;
        parts[count++] = text.sliced(begin, i - begin);
        begin = i + 1;
    }
    if (count != 5 || parts[0].size() > 2 || parts[2].size() != 4 || parts[4].size() != 5 ||
        (parts[3].size() != 5 && parts[3].size() != 8))
        return false;
    const int day = Number(parts[0]);
    const int month = IndexOf(parts[1], kMonths) + 1;
    const int year = Number(parts[2]);
    const QByteArrayView clock = parts[3];
    if (clock[2] != ':' || (clock.size() == 8 && clock[5] != ':'))
        return false;
    const int hour = Number(clock.first(2));
    const int minute = Number(clock.sliced(3, 2));
    const int second = clock.size() == 8 ? Number(clock.sliced(6, 2)) : 0;
    const QByteArrayView zone = parts[4];
    const int zoneHours = Number(zone.sliced(1, 2));
    const int zoneMinutes = Number(zone.sliced(3, 2));
    if (month == 0 || year < 1969 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        (zone[0] != '+' && zone[0] != '-') || zoneHours < 0 || zoneHours > 23 ||
        zoneMinutes < 0 || zoneMinutes > 59)
        return false;
    const int offset = (zone[0] == '-' ? -1 : 1) * (zoneHours * 3600 + zoneMinutes * 60);
    const int64_t local = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    time = QDateTime::fromSecsSinceEpoch(local - offset, Qt::OffsetFromUTC, offset);
    return true;
}

bool ReadPlainMessage(const char* data, qsizetype length, ParseState& state, ParsedMessage& message)
{
    std::vector<Field> fields;
    qsizetype headerEnd = 0;
    qsizetype bodyStart = 0;
    if (!SplitFields(data, length, fields, headerEnd, bodyStart) || bodyStart >= length ||
        fields.empty() || !EachFieldOnce(fields))
        return false;
    ContentFields content;
    if (!ReadContentFields(fields, content))
        return false;
    std::vector<TextPart> parts;
    if (!ReadContent(content, data + bodyStart, length - bodyStart, Nesting::Top, parts))
        return false;

    AddressLists addresses;
    if (!ReadAddressFields(fields, addresses))
        return false;

    KeepRawHeaders(message, data, headerEnd);
    ReadHeaderFields(PlainFields(std::move(fields), std::move(addresses)), state, message);
    for (const TextPart& part : parts)
        ReadTextPart(part, state, message);
    return true;
}

}  // namespace Outlook::detail
