// A DNS reply as it comes off the wire: the question and answer records read within its length,
// and every name found by walking it byte by byte.
#include "FuzzSupport.h"
#include "junk/dns/modDNSLookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply = Fuzz::Bytes(data, size);
    // The answer count as the header gives it, as the client reads a reply.
    const int32_t count = size >= 8 ? (int32_t(data[6]) << 8) | data[7] : 0;
    int32_t position = 12;
    const QString answers = ParseDNSAnswers(reply, position, count);
    if (position < 0 || position > qMax<int32_t>(12, int32_t(size)))
        std::abort();
    // Every answer is a dotted IPv4 address.
    for (const QString& a : answers.split(QStringLiteral(", "), Qt::SkipEmptyParts))
        if (a.count(QLatin1Char('.')) != 3)
            std::abort();

    // A name may start anywhere; reading one never moves outside the reply, and a failure leaves
    // the position where it was.
    for (int32_t start = 0; start < int32_t(size) && start < 512; ++start) {
        int32_t p = start;
        QString name;
        const bool ok = ReadDNSName(reply, p, name);
        if (ok ? (p <= start || p > int32_t(size)) : p != start)
            std::abort();
        // A name read is at most 255 bytes in the wire form, so a bounded text.
        if (name.size() > 4 * 255)
            std::abort();
    }
    return 0;
}
