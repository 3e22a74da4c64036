// The recipients and user properties of a message as its row holds them (StoreRowParts.h).
#include "platform/outlook/store/StoreRowParts.h"

#include <QDateTime>
#include <cstring>

namespace Outlook::detail {

namespace {

// Packs a message's recipients and its user properties into one byte string each, and unpacks them
// again. The encoders append fields through Writer and the decoders pull them through Reader in
// the same order. The bytes hold no field tags and no count of entries, so both sides must change
// together, and bytes written earlier still follow the old layout. Decoding runs until the bytes
// are used up and gives false when they end inside an entry. Apart from this, CopyOfKey derives a
// comparison key from a property list.
class Writer
{
public:
    // Seven bits a byte, lowest first, with the high bit set on every byte but the last: 300
    // becomes 0xAC 0x02.
    void number(uint64_t value)
    {
        while (value >= 0x80) {
            m_bytes.append(char(0x80 | (value & 0x7f)));
            value >>= 7;
        }
        m_bytes.append(char(value));
    }
    // The length in front counts UTF-8 bytes, not characters: "é" is written as 2 and then its two
    // bytes.
    void text(const QString& value)
    {
        const QByteArray utf8 = value.toUtf8();
        number(uint64_t(utf8.size()));
        m_bytes.append(utf8);
    }
    // Shifting puts the lowest byte first whatever the machine's own byte order.
    void fixed(uint64_t value)
    {
        for (int i = 0; i < 8; ++i, value >>= 8)
            m_bytes.append(char(value & 0xff));
    }
    // Moves the bytes out, so this is the last call on a Writer.
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

class Reader
{
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
    bool atEnd() const { return m_at == m_bytes.size(); }
    // Fails when the bytes end before one with a clear high bit, or when ten bytes in a row have
    // it set; value is then only partly filled.
    bool number(uint64_t& value)
    {
        value = 0;
        for (int shift = 0; shift < 64 && m_at < m_bytes.size(); shift += 7) {
            const uint8_t byte = uint8_t(m_bytes[m_at++]);
            value |= uint64_t(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }
    bool text(QString& value)
    {
        uint64_t size = 0;
        // Compared with what is left, because m_at + size could wrap round for a huge size.
        if (!number(size) || size > m_bytes.size() - m_at)
            return false;
        value = QString::fromUtf8(m_bytes.data() + m_at, qsizetype(size));
        m_at += size;
        return true;
    }
    bool fixed(uint64_t& value)
    {
        if (m_bytes.size() - m_at < 8)
            return false;
        value = 0;
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | uint8_t(m_bytes[m_at + size_t(i)]);
        m_at += 8;
        return true;
    }

private:
    // Only a view: the caller's bytes must outlive the Reader.
    std::string_view m_bytes;
    size_t m_at = 0;
};

}  // namespace

QByteArray EncodeRecipients(const std::vector<std::shared_ptr<RecipientData>>& recipients)
{
    Writer out;
    for (const auto& r : recipients) {
        // Going through uint32_t keeps a negative type at five bytes instead of ten; the cast to
        // int32_t when decoding restores the sign.
        out.number(uint64_t(uint32_t(r->type)));
        out.text(r->name);
        out.text(r->address);
    }
    return out.take();
}

// On false, the recipients read before the broken entry stay in the list. Empty input gives true
// and an empty list.
bool DecodeRecipients(std::string_view bytes, std::vector<std::shared_ptr<RecipientData>>& recipients)
{
    recipients.clear();
    Reader in(bytes);
    while (!in.atEnd()) {
        auto r = std::make_shared<RecipientData>();
        uint64_t type = 0;
        if (!in.number(type) || !in.text(r->name) || !in.text(r->address))
            return false;
        r->type = int32_t(type);
        recipients.push_back(std::move(r));
    }
    return true;
}

QByteArray EncodeProperties(const std::vector<std::shared_ptr<UserPropertyData>>& properties)
{
    Writer out;
    for (const auto& p : properties) {
        // A removed property leaves no trace, so later ones move up when read back.
        if (p->removed)
            continue;
        out.text(p->name);
        out.number(uint64_t(uint32_t(p->type)));
        switch (p->type) {
        case olNumber: {
            // A number without a value is written as 0 and comes back as a real 0, not as unset.
            const double value = p->value.isValid() ? p->value.toDouble() : 0.0;
            uint64_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            out.fixed(bits);
            break;
        }
        case olDateTime: {
            const QDateTime when = p->value.toDateTime();
            // The flag lets an invalid date come back as invalid instead of as some moment in
            // time.
            out.number(when.isValid() ? 1 : 0);
            if (when.isValid())
                out.fixed(uint64_t(when.toMSecsSinceEpoch()));
            break;
        }
        case olYesNo: out.number(p->value.toBool() ? 1 : 0); break;
        // Types without a case of their own travel as text. Giving one its own case here needs the
        // same case in DecodeProperties.
        default: out.text(p->value.toString()); break;
        }
    }
    return out.take();
}

bool DecodeProperties(std::string_view bytes, std::vector<std::shared_ptr<UserPropertyData>>& properties)
{
    properties.clear();
    Reader in(bytes);
    while (!in.atEnd()) {
        auto p = std::make_shared<UserPropertyData>();
        uint64_t type = 0;
        if (!in.text(p->name) || !in.number(type))
            return false;
        // The type decides how the value's bytes are laid out, so it has to be read first.
        p->type = int32_t(type);
        switch (p->type) {
        case olNumber: {
            uint64_t bits = 0;
            if (!in.fixed(bits))
                return false;
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            p->value = value;
            break;
        }
        case olDateTime: {
            uint64_t given = 0, ms = 0;
            if (!in.number(given) || (given && !in.fixed(ms)))
                return false;
            // In UTC, as the store gives every time back.
            p->value = given ? QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC) : QDateTime();
            break;
        }
        case olYesNo: {
            uint64_t flag = 0;
            if (!in.number(flag))
                return false;
            p->value = flag != 0;
            break;
        }
        default: {
            QString text;
            if (!in.text(text))
                return false;
            p->value = text;
            break;
        }
        }
        properties.push_back(std::move(p));
    }
    return true;
}

QString CopyOfKeyOf(const QString& value) { return value.toCaseFolded(); }

// The first matching property not removed decides. No match gives nullopt, a match that isn't text
// gives an empty key, and text is case-folded, so "AbC" and "abc" share the key "abc".
std::optional<QString> CopyOfKey(const std::vector<std::shared_ptr<UserPropertyData>>& properties)
{
    for (const auto& p : properties)
        if (!p->removed && p->name.compare(QLatin1String(kCopyOfProperty), Qt::CaseInsensitive) == 0)
            return p->type == olText ? CopyOfKeyOf(p->value.toString()) : QString();
    return std::nullopt;
}

}  // namespace Outlook::detail
