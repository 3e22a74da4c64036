// Mail in and out of the stores: sending to the outbox folder and delivering mail files.
#include "platform/err/Err.h"
#include "platform/outlook/Session.h"

namespace Outlook::detail {

bool SendItem(const std::shared_ptr<Session>&, const std::shared_ptr<ItemData>&)
{
    Raise(Error::NotSupported, QStringLiteral("Sending is not available yet."));
    return false;
}

int32_t DeliverFile(const std::shared_ptr<Session>&, const QString&, const MAPIFolderPtr&)
{
    Raise(Error::NotSupported, QStringLiteral("Delivery is not available yet."));
    return 0;
}

}  // namespace Outlook::detail
