// An mbox file as the mail client delivers it: split into messages, each then parsed. The same
// bytes split a chunk at a time, at chunk sizes the input picks, must give the same messages.
#include "FuzzSupport.h"
#include "platform/mail/MailImport.h"
#include "platform/mail/MboxSplit.h"

namespace {

void SplitInChunksAsWhole(const char* bytes, qsizetype size)
{
    const QList<QByteArray> whole = Outlook::detail::SplitMbox(bytes, size);
    // The first byte picks the chunk sizes, so that every boundary can be reached.
    const qsizetype chunk = size > 0 ? 1 + (uint8_t(bytes[0]) % 64) : 1;
    QList<QByteArray> chunked;
    Outlook::detail::MboxSplitter splitter;
    for (qsizetype at = 0; at < size; at += chunk)
        splitter.feed(bytes + at, std::min(chunk, size - at), chunked);
    splitter.finish(chunked);
    if (chunked != whole)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SplitInChunksAsWhole(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = Fuzz::WriteInput(QStringLiteral("mail.mbox"), data, size);
    const Outlook::MailSource source = Outlook::ReadMailSource(path);
    qint64 total = 0;
    for (const QByteArray& message : source.messages) {
        total += message.size();
        Outlook::ParseMessage(message);
    }
    // Splitting only drops separator lines, closing blank lines and quoting: never adds bytes.
    if (total > qint64(size))
        std::abort();
    return 0;
}
