/*
 * Converts a tree of registry keys to REGEDIT4 text and back, and gives the tree its lookups
 * without regard to case. Writing goes depth first from serialize through writeKey, with valueLine
 * choosing the text form of a value. Reading goes line by line in parse, which remembers the key
 * of the last key line and attaches the value lines below it. A bad line is noted and skipped, so
 * one fault does not cost the rest of the text. No state is kept between calls, and no file is
 * touched here.
 */
#include "platform/registry/RegFile.h"

#include "platform/registry/Registry.h"

#include <QStringDecoder>

namespace Registry::RegFile {

QString fold(const QString& name) { return name.toCaseFolded(); }

Key* Key::find(const QString& name) const
{
    auto it = subKeys.find(fold(name));
    return it == subKeys.end() ? nullptr : it->second.get();
}

// Looking up the slot inserts an empty pointer for an unknown name, so a null slot means that the
// key is new. A key that exists keeps the spelling it was created with: asking for "SOFTWARE"
// after "Software" gives the same key, still named "Software".
Key* Key::findOrCreate(const QString& name, bool* created)
{
    auto& slot = subKeys[fold(name)];
    if (created)
        *created = !slot;
    if (!slot) {
        slot = std::make_unique<Key>();
        slot->name = name;
    }
    return slot.get();
}

int Key::valueIndex(const QString& name) const
{
    const QString folded = fold(name);
    for (int i = 0; i < values.size(); ++i) {
        if (fold(values[i].name) == folded)
            return i;
    }
    return -1;
}

// The pointer leads into the values list, so it must not be used after a value has been added or
// removed.
Value* Key::findValue(const QString& name)
{
    const int i = valueIndex(name);
    return i < 0 ? nullptr : &values[i];
}

// The map owns the subkeys, so erasing one destroys the whole branch below it and leaves pointers
// into that branch dangling.
bool Key::erase(const QString& name) { return subKeys.erase(fold(name)) > 0; }

QString quote(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

// On failure *pos and *text stay as they were. For "a\"b"= with *pos 0, the escaped quote at 3 is
// taken as text, the quote at 5 closes, and *pos becomes 6, the place of the "=".
bool unquote(const QString& line, qsizetype* pos, QString* text)
{
    qsizetype i = *pos;
    if (i >= line.size() || line[i] != u'"')
        return false;
    ++i;
    QString out;
    while (i < line.size()) {
        const QChar c = line[i];
        if (c == u'"') {
            *pos = i + 1;
            *text = out;
            return true;
        }
        if (c == u'\\' && i + 1 < line.size() && (line[i + 1] == u'\\' || line[i + 1] == u'"')) {
            out += line[i + 1];
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
    return false;
}

QString hexList(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size() * 3);
    static const char digits[] = "0123456789abcdef";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += u',';
        // char may be signed; without the cast a byte such as 0xff would shift to a negative index
        // into digits.
        const auto b = static_cast<uint8_t>(bytes[i]);
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 15]);
    }
    return out;
}

// Leaves *bytes untouched on failure. An empty list is valid and gives no bytes. A single digit
// counts as a byte ("a" is 0x0a), while an empty part, as in "0a,,ff" or after a trailing comma,
// is refused.
bool parseHexList(const QString& text, QByteArray* bytes)
{
    QByteArray out;
    QString compact;
    for (QChar c : text) {
        if (!c.isSpace() && c != u'\\')
            compact += c;
    }
    if (compact.isEmpty()) {
        *bytes = out;
        return true;
    }
    const QStringList parts = compact.split(u',');
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 2)
            return false;
        bool ok = false;
        const uint v = part.toUInt(&ok, 16);
        if (!ok)
            return false;
        out.append(static_cast<char>(v));
    }
    *bytes = out;
    return true;
}

namespace {

// The text of a REG_SZ value when it can stand between quotes on one line: well-formed UTF-16
// ending in one NUL, with no other NUL and no line-breaking control character.
bool plainText(const Value& v, QString* text)
{
    if (v.type != REG_SZ || v.data.size() < 2 || v.data.size() % 2 != 0)
        return false;
    const qsizetype units = v.data.size() / 2;
    QString s(units - 1, Qt::Uninitialized);
    const auto* p = reinterpret_cast<const uint8_t*>(v.data.constData());
    for (qsizetype i = 0; i < units; ++i) {
        // Joins the bytes low one first, whatever the byte order of the machine: 41 00 gives
        // 0x0041.
        const char16_t u = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        // The last unit must be the NUL, which is checked but not stored in s. A lone surrogate is
        // refused because it would not survive the UTF-8 encoding of the file; such a value is
        // written as hex instead.
        if (i == units - 1)
            return u == 0 && (s.isValidUtf16() ? (*text = s, true) : false);
        // An inner NUL is below 0x20 too and ends here. Tab may stay, since it does not break the
        // line.
        if (u < 0x20 && u != u'\t')
            return false;
        s[i] = QChar(u);
    }
    return false;
}

// The readable forms are tried first and need data of the right shape. What does not fit falls
// through to the hex form with its type, so a REG_SZ without its NUL becomes hex(1): and a
// REG_DWORD of three bytes hex(4):, and no bytes are lost.
QString valueLine(const Value& v)
{
    QString line = v.name.isEmpty() ? QStringLiteral("@") : quote(v.name);
    line += u'=';
    QString text;
    if (plainText(v, &text)) {
        line += quote(text);
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        const auto* p = reinterpret_cast<const uint8_t*>(v.data.constData());
        // The top byte is widened to unsigned before the shift, as shifting it as an int could
        // reach the sign bit. Bytes 1a 00 00 00 give 0x1a, written as 0000001a.
        const uint32_t n = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
        line += QStringLiteral("dword:%1").arg(n, 8, 16, QLatin1Char('0'));
    } else if (v.type == REG_BINARY) {
        line += QStringLiteral("hex:") + hexList(v.data);
    } else {
        line += QStringLiteral("hex(%1):").arg(v.type, 0, 16) + hexList(v.data);
    }
    return line;
}

// The root gets a line only when it has values of its own; a subkey gets one even when empty,
// otherwise it would be gone after the next read.
void writeKey(QString& out, const Key& key, const QString& path, bool isRoot)
{
    if (!isRoot || !key.values.isEmpty()) {
        out += u'[' + path + QStringLiteral("]\r\n");
        for (const Value& v : key.values)
            out += valueLine(v) + QStringLiteral("\r\n");
        out += QStringLiteral("\r\n");
    }
    // The path is built from the stored name, not the folded map key, so the user's spelling
    // reaches the file.
    for (const auto& [folded, sub] : key.subKeys)
        writeKey(out, *sub, path + u'\\' + sub->name, false);
}

bool startsWithNoCase(const QString& s, QLatin1StringView prefix)
{
    return s.startsWith(prefix, Qt::CaseInsensitive);
}

}  // namespace

QString decodeLine(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the line an error, rather than something
    // held back for a next call, so the fallback below also catches it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);  // a hand-edited file in an 8-bit code page
    return s;
}

QByteArray serialize(const Key& root, const QString& rootName)
{
    QString out = QStringLiteral("REGEDIT4\r\n\r\n");
    writeKey(out, root, rootName, true);
    return out.toUtf8();
}

// The result has a root even for empty or wholly unreadable text, so callers need not test it for
// null; they look at problems to learn whether something was skipped.
ParseResult parse(const QByteArray& text, const QString& rootName)
{
    ParseResult result;
    result.root = std::make_unique<Key>();
    QByteArray body = text;
    // A byte order mark left in place would become part of the first line and make the header
    // comparison fail.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    const QList<QByteArray> raw = body.split('\n');

    auto problem = [&](int lineNo, const QString& what) {
        result.problems << QStringLiteral("line %1: %2").arg(lineNo).arg(what);
        if (result.firstBadLine == 0)
            result.firstBadLine = lineNo;
    };

    bool headerChecked = false;
    Key* current = nullptr;
    bool underBadKey = false;
    for (qsizetype n = 0; n < raw.size(); ++n) {
        const int lineNo = int(n) + 1;
        QByteArray bytes = raw[n];
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        QString line = decodeLine(bytes).trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // The first line that is neither blank nor a comment must be the header. If it is a key
        // line instead, the missing header is noted but the key is still read; another kind of
        // line is dropped.
        if (!headerChecked) {
            headerChecked = true;
            if (line.compare(QLatin1StringView("REGEDIT4"), Qt::CaseInsensitive) == 0)
                continue;
            problem(lineNo, QStringLiteral("the file does not begin with REGEDIT4"));
            if (!line.startsWith(u'['))
                continue;
        }

        // The current key is given up before the line is checked. If it were kept, values under a
        // bad key line would land in the key before it.
        if (line.startsWith(u'[')) {
            current = nullptr;
            underBadKey = true;
            if (!line.endsWith(u']') || line.size() < 3) {
                problem(lineNo, QStringLiteral("a key line without its closing bracket"));
                continue;
            }
            const QString path = line.mid(1, line.size() - 2);
            const QStringList parts = path.split(u'\\');
            if (parts.first().compare(rootName, Qt::CaseInsensitive) != 0) {
                problem(lineNo, QStringLiteral("a key outside %1").arg(rootName));
                continue;
            }
            Key* key = result.root.get();
            // Part 0 is the root name, checked above. Empty parts, from a doubled or trailing
            // backslash, are passed over rather than made into nameless keys.
            for (qsizetype i = 1; i < parts.size(); ++i) {
                if (!parts[i].isEmpty())
                    key = key->findOrCreate(parts[i]);
            }
            current = key;
            underBadKey = false;
            continue;
        }

        // A value line, possibly continued on the following lines by a trailing "\".
        const bool hexData = line.contains(QLatin1StringView("=hex"), Qt::CaseInsensitive);
        while (hexData && line.endsWith(u'\\') && n + 1 < raw.size()) {
            QByteArray next = raw[++n];
            if (next.endsWith('\r'))
                next.chop(1);
            line.chop(1);
            line += decodeLine(next).trimmed();
        }
        if (!current) {
            problem(lineNo, underBadKey ? QStringLiteral("a value of an unreadable key line")
                                        : QStringLiteral("a value before the first key line"));
            continue;
        }
        Value v;
        qsizetype pos = 0;
        if (line.startsWith(u'@')) {
            pos = 1;
        } else if (!unquote(line, &pos, &v.name)) {
            problem(lineNo, QStringLiteral("an unreadable value name"));
            continue;
        }
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        if (pos >= line.size() || line[pos] != u'=') {
            problem(lineNo, QStringLiteral("a value line without \"=\""));
            continue;
        }
        ++pos;
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        const QString data = line.mid(pos);
        bool ok = false;
        if (data.startsWith(u'"')) {
            qsizetype p = 0;
            QString s;
            // Anything but blanks after the closing quote makes the line unreadable.
            ok = unquote(data, &p, &s) && data.mid(p).trimmed().isEmpty();
            if (ok) {
                v.type = REG_SZ;
                v.data = EncodeText(s);
            }
        } else if (startsWithNoCase(data, QLatin1StringView("dword:"))) {
            const QString digits = data.mid(6).trimmed();
            const uint32_t n32 = digits.toUInt(&ok, 16);
            // More than eight digits are refused even when the number would fit, as in 000000001.
            ok = ok && !digits.isEmpty() && digits.size() <= 8;
            if (ok) {
                v.type = REG_DWORD;
                v.data = QByteArray(4, '\0');
                // Stored low byte first, the order valueLine reads: dword:0000001a becomes 1a 00
                // 00 00.
                for (int i = 0; i < 4; ++i)
                    v.data[i] = static_cast<char>((n32 >> (8 * i)) & 0xFF);
            }
        } else if (startsWithNoCase(data, QLatin1StringView("hex:"))) {
            v.type = REG_BINARY;
            ok = parseHexList(data.mid(4), &v.data);
        } else if (startsWithNoCase(data, QLatin1StringView("hex("))) {
            const qsizetype close = data.indexOf(QLatin1StringView("):"));
            // The type needs at least one digit. In hex(2):41 the "):" is at 5, so the type is the
            // one character at 4 and the bytes start at 7; in hex(): it is at 4 and ok stays
            // false.
            if (close > 4) {
                v.type = data.mid(4, close - 4).toUInt(&ok, 16);
                ok = ok && parseHexList(data.mid(close + 2), &v.data);
            }
        }
        if (!ok) {
            problem(lineNo, QStringLiteral("unreadable value data"));
            continue;
        }
        // When a name is repeated the later line wins, with its own spelling, but keeps the place
        // of the first.
        if (Value* existing = current->findValue(v.name))
            *existing = v;
        else
            current->values.append(v);
    }
    // Reached by a text of nothing but blanks and comments. An empty text adds no problem; the
    // caller has to recognise that case itself.
    if (!headerChecked && !text.isEmpty())
        problem(1, QStringLiteral("the file does not begin with REGEDIT4"));
    return result;
}

}  // namespace Registry::RegFile
