/*
 * Asks gethostname() for the name and decodes it from the local 8-bit encoding.
 */
#include "platform/win/ComputerName.h"

#include <unistd.h>

#include <climits>
#include <vector>

namespace Win {

QString ComputerName()
{
#ifdef HOST_NAME_MAX
    std::vector<char> buffer(HOST_NAME_MAX + 1, '\0');
#else
    std::vector<char> buffer(256, '\0');
#endif
    // The last byte is held back, so the zero-filled buffer stays terminated even when the name
    // fills the rest.
    if (gethostname(buffer.data(), buffer.size() - 1) != 0)
        return {};
    return QString::fromLocal8Bit(buffer.data());
}

}  // namespace Win
