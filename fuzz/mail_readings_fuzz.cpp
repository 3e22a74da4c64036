// One message read both ways: where the plain reading takes it, every value must be what the
// MIME tree reading gives.
#include "FuzzSupport.h"
#include "platform/mail/MailReading.h"

namespace {

using Outlook::ParsedAddress;
using Outlook::ParsedMessage;

bool SameAddresses(const QList<ParsedAddress>& a, const QList<ParsedAddress>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].name.isNull() != b[i].name.isNull() ||
            a[i].address != b[i].address)
            return false;
    return true;
}

bool SameTime(const QDateTime& a, const QDateTime& b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() ||
           (a.toSecsSinceEpoch() == b.toSecsSinceEpoch() && a.offsetFromUtc() == b.offsetFromUtc());
}

bool SameMessage(const ParsedMessage& a, const ParsedMessage& b)
{
    return a.rawHeaders == b.rawHeaders && a.subject == b.subject &&
           SameAddresses({a.sender}, {b.sender}) && SameAddresses(a.to, b.to) &&
           SameAddresses(a.cc, b.cc) && SameAddresses(a.bcc, b.bcc) &&
           SameAddresses(a.replyTo, b.replyTo) && SameTime(a.sentOn, b.sentOn) &&
           SameTime(a.received, b.received) && a.body == b.body && a.htmlBody == b.htmlBody &&
           a.attachments.isEmpty() && b.attachments.isEmpty() && a.importance == b.importance &&
           a.readReceiptRequested == b.readReceiptRequested && a.messageId == b.messageId &&
           a.size == b.size && a.warnings == b.warnings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Outlook::detail;
    const QByteArray raw = Fuzz::Bytes(data, size);
    MessageReading used;
    const ParsedMessage plain = ParseMessage(raw, MessageReading::PlainWhenItCan, &used);
    if (used == MessageReading::PlainWhenItCan &&
        !SameMessage(plain, ParseMessage(raw, MessageReading::MimeTreeOnly)))
        std::abort();
    return 0;
}
