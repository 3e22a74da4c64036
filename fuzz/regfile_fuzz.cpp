// The registry's REGEDIT4 file: read, written and read again. What the first reading kept must
// come back the same from its own text.
#include "FuzzSupport.h"
#include "platform/registry/RegFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace RF = Registry::RegFile;
    const QString root = QStringLiteral("HKEY_CURRENT_USER");
    const RF::ParseResult first = RF::parse(Fuzz::Bytes(data, size), root);
    if (!first.root)
        return 0;
    const QByteArray text = RF::serialize(*first.root, root);
    const RF::ParseResult second = RF::parse(text, root);
    if (!second.root || !second.problems.isEmpty() || RF::serialize(*second.root, root) != text)
        std::abort();
    return 0;
}
