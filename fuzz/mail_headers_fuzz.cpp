// The header block of a message as the junk filter's header reader takes it, and every question
// the header tests ask of it.
#include "FuzzSupport.h"
#include "junk/ClassMailHeaderReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto [mail, name] = Fuzz::TwoTexts(data, size);
    ClassMailHeaderReader reader;
    reader.setMail(mail);
    reader.MailHeadersArray();
    reader.HeaderItem(name.isEmpty() ? QStringLiteral("Subject") : name);
    reader.FromSMTPAddress();
    reader.MailTo();
    reader.cc();
    reader.ReadEmailAddressHeader(name.toLower());
    if (reader.NumberOfRecipients() < 0 || reader.IPHopCount() < 0)
        std::abort();
    reader.FirstReceivedFromIP();
    reader.IPTrail();
    ClassMailHeaderReader::ExtractEmailAddresses(mail);
    // The same block given as headers directly reads the same way.
    reader.setMailHeaders(mail);
    reader.MailHeadersArray();
    return 0;
}
