/*
 * Holds small helpers around GMime: one-time initialisation, blank and name checks on raw input,
 * and a memory stream that reads the caller's bytes without copying them.
 */
#include "platform/mail/MailMime.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace Outlook::detail {

void EnsureGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

bool IsBlank(const char* data, qsizetype length)
{
    // The cast matters: isspace is undefined for negative values, which 8-bit bytes become where
    // char is signed.
    for (qsizetype i = 0; i < length; ++i)
        if (!isspace(static_cast<unsigned char>(data[i])))
            return false;
    return true;
}

bool IsBlank(const QByteArray& bytes)
{
    return IsBlank(bytes.constData(), bytes.size());
}

QString FromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString SafeFileName(const QString& name)
{
    QString base = name;
    const qsizetype cut = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    if (cut >= 0)
        base = base.mid(cut + 1);
    QString clean;
    clean.reserve(base.size());
    // Control characters go before the dot check, so that "." + 0x01 + "." is seen as ".." and
    // cleared.
    for (const QChar c : base)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            clean += c;
    clean = clean.trimmed();
    if (clean == QStringLiteral(".") || clean == QStringLiteral(".."))
        clean.clear();
    return clean;
}

BorrowedStream::BorrowedStream(const char* data, qsizetype length)
{
    m_array = g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(data)),
                                    static_cast<gsize>(length));
    m_stream = g_mime_stream_mem_new();
    g_mime_stream_mem_set_byte_array(GMIME_STREAM_MEM(m_stream), m_array);  // not owned
}

BorrowedStream::~BorrowedStream()
{
    // The stream goes first, as it still points at the array.
    g_object_unref(m_stream);
    g_byte_array_free(m_array, FALSE);  // frees the wrapper only, never the caller's bytes
}

}  // namespace Outlook::detail
