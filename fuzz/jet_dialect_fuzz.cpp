// The Jet SQL dialect translator: one statement, with and without row identifiers, and the date
// literal forms it reads.
#include "FuzzSupport.h"
#include "platform/jet/JetDialect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto [statement, extra] = Fuzz::TwoTexts(data, size);
    const QVariantList parameters = {QStringLiteral("text"), 42, QVariant()};
    for (bool withKeys : {false, true}) {
        Jet::detail::Translation out;
        QString error;
        Jet::detail::Translate(statement, parameters, withKeys, out, &error);
    }
    Jet::detail::ParseJetDate(extra);
    Jet::detail::DateFromStorage(extra);
    return 0;
}
