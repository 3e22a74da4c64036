// One message as the mail client's import reads it: MIME structure, encoded words, charsets and
// transfer encodings; the parsed message is then composed again and read back.
#include "FuzzSupport.h"
#include "platform/mail/MailImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Outlook::ParsedMessage parsed = Outlook::ParseMessage(Fuzz::Bytes(data, size));
    if (parsed.size != qint64(size))
        std::abort();
    const QByteArray composed = Outlook::ComposeRfc822(parsed);
    Outlook::ParseMessage(composed);
    Outlook::HtmlToPlainText(parsed.htmlBody);
    return 0;
}
