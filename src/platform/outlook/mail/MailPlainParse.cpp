#include "platform/outlook/mail/MailReading.h"

#include "platform/outlook/mail/MailCharsets.h"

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
        const char c = text[i];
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

// Splits the header block into fields; false unless every line is a field or a folded
// continuation of one in plain text, and an empty line ends the block with a body after it.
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
            return bodyStart < length && !fields.empty();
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

// A field given twice gets GMime's duplicate warnings and its last-one-wins reading; only
// Received, which every hop adds, may repeat here.
bool EachFieldOnce(const std::vector<Field>& fields)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (SameName(fields[i].name, "Received"))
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

// "text/plain", alone or with a charset parameter only (plain or quoted): the charset, or false.
bool PlainTextType(QByteArrayView type, QByteArray& charset)
{
    const qsizetype semicolon = type.indexOf(';');
    if (!SameName(type.first(semicolon < 0 ? type.size() : semicolon).trimmed(), "text/plain"))
        return false;
    if (semicolon < 0)
        return true;
    QByteArrayView parameter = type.sliced(semicolon + 1).trimmed();
    if (parameter.size() < 9 || !SameName(parameter.first(8), "charset="))
        return false;
    parameter = parameter.sliced(8);
    if (parameter.size() >= 2 && parameter.front() == '"' && parameter.back() == '"')
        parameter = parameter.sliced(1, parameter.size() - 2);
    if (parameter.isEmpty())
        return false;
    for (const char c : parameter)
        if (!IsCharsetChar(c))
            return false;
    charset = parameter.toByteArray();
    return true;
}

class PlainFields : public HeaderFields
{
public:
    PlainFields(std::vector<Field> fields, GMimeParserOptions* options)
        : m_fields(std::move(fields))
    {
        // GMime's message reads every address field as it meets it, warnings included, in the
        // order of the header block; so do these.
        static const struct
        {
            const char* name;
            GMimeAddressType type;
        } kinds[] = {{"From", GMIME_ADDRESS_TYPE_FROM},     {"Sender", GMIME_ADDRESS_TYPE_SENDER},
                     {"Reply-To", GMIME_ADDRESS_TYPE_REPLY_TO}, {"To", GMIME_ADDRESS_TYPE_TO},
                     {"Cc", GMIME_ADDRESS_TYPE_CC},         {"Bcc", GMIME_ADDRESS_TYPE_BCC}};
        for (const Field& field : m_fields) {
            for (const auto& kind : kinds) {
                if (!SameName(field.name, kind.name))
                    continue;
                const QByteArray raw = field.raw.toByteArray();
                GPtr<InternetAddressList> list(internet_address_list_parse(options, raw.constData()));
                m_addresses[kind.type] = AddressesOf(list.get());
            }
        }
        if (const Field* date = find("Date"))
            m_date = g_mime_utils_header_decode_date(Unfolded(*date).constData());
        if (const Field* id = find("Message-ID"))
            m_messageId.reset(g_mime_utils_decode_message_id(Unfolded(*id).constData()));
    }

    ~PlainFields() override
    {
        if (m_date)
            g_date_time_unref(m_date);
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

    GDateTime* Date() const override { return m_date; }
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
        for (const char c : field.raw)
            if (c != '\r' && c != '\n')
                value.append(c);
        return value.trimmed();
    }

    std::vector<Field> m_fields;
    QList<ParsedAddress> m_addresses[GMIME_ADDRESS_TYPE_BCC + 1];
    GDateTime* m_date = nullptr;
    GChars m_messageId;
};

}  // namespace

bool ReadPlainMessage(const char* data, qsizetype length, GMimeParserOptions* options,
                      ParseState& state, ParsedMessage& message)
{
    std::vector<Field> fields;
    qsizetype headerEnd = 0;
    qsizetype bodyStart = 0;
    if (!SplitFields(data, length, fields, headerEnd, bodyStart) || !EachFieldOnce(fields))
        return false;
    QByteArray charset;
    for (const Field& field : fields) {
        if (field.name.size() < 8 || !SameName(field.name.first(8), "Content-"))
            continue;
        const QByteArrayView value = field.raw.trimmed();
        if (SameName(field.name, "Content-Type")) {
            if (!PlainTextType(value, charset))
                return false;
        } else if (!SameName(field.name, "Content-Transfer-Encoding") ||
                   !(SameName(value, "7bit") || SameName(value, "8bit") ||
                     SameName(value, "binary"))) {
            return false;
        }
    }

    KeepRawHeaders(message, data, headerEnd);
    ReadHeaderFields(PlainFields(std::move(fields), options), state, message);
    message.body = DecodeText(QByteArray(data + bodyStart, length - bodyStart), charset,
                              *state.warnings);
    return true;
}

}  // namespace Outlook::detail
