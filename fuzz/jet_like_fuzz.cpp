// Jet LIKE patterns and the NOCASE collation: a pattern and a text, separated by the first NUL.
#include "FuzzSupport.h"
#include "platform/jet/JetLike.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto [pattern, text] = Fuzz::TwoTexts(data, size);
    Jet::detail::LikePattern like;
    QString error;
    if (like.Compile(pattern, &error))
        like.Matches(text);
    const QByteArray a = pattern.toUtf8(), b = text.toUtf8();
    const int ab = Jet::detail::CompareNoCase(a.constData(), int(a.size()), b.constData(), int(b.size()));
    const int ba = Jet::detail::CompareNoCase(b.constData(), int(b.size()), a.constData(), int(a.size()));
    if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0))
        std::abort();
    return 0;
}
