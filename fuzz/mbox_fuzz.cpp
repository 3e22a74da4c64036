// An mbox file as the mail client delivers it: split into messages, each then parsed.
#include "FuzzSupport.h"
#include "platform/outlook/mail/MailImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
