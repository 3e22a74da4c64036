// A message body through the link scan: links, bare "www." names and addresses found, reduced to
// registered domains and looked up. The resolver is a stand-in that lists some names, so nothing
// leaves the process.
#include "FuzzSupport.h"
#include "junk/clsSpamFilter.h"
#include "platform/err/Err.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A fresh filter (and answer cache) for each input, so every run is reproducible.
    clsSpamFilter filter;
    filter.UriBlocklistZone = QStringLiteral(".uribl.test");
    filter.SkippedLinkDomain = QStringLiteral(".home.test");
    filter.SetLinkResolver([](const QString& name) {
        // Listed when the first label's length is odd; no such name otherwise.
        return name.indexOf(QLatin1Char('.')) % 2 == 1 ? QStringLiteral("127.0.0.2") : QStringLiteral("Error 3");
    });
    double share = -1;
    const bool listed = filter.BodyContainsSpamLinks(QString::fromUtf8(Fuzz::Bytes(data, size)), &share);
    if (listed ? !(share > 0 && share <= 1) : share != 0)
        std::abort();
    Err::Clear();
    return 0;
}
