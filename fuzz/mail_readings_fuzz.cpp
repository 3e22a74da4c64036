// One message read both ways: where the plain reading takes it, every value must be what the
// MIME tree reading gives.
#include "FuzzSupport.h"
#include "platform/mail/MailCompare_test.h"
#include "platform/mail/MailReading.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Outlook::detail;
    const QByteArray raw = Fuzz::Bytes(data, size);
    MessageReading used;
    const Outlook::ParsedMessage plain = ParseMessage(raw, MessageReading::PlainWhenItCan, &used);
    if (used != MessageReading::PlainWhenItCan)
        return 0;
    const QStringList differences =
        MailTesting::MessageDifferences(plain, ParseMessage(raw, MessageReading::MimeTreeOnly));
    if (!differences.isEmpty()) {
        fprintf(stderr, "%s\n", qPrintable(differences.join('\n')));
        std::abort();
    }
    return 0;
}
