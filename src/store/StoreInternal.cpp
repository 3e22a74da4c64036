/*
 * Forwards store log lines to the shared gLog, dropping them while it is null.
 */
#include "store/StoreInternal.h"

#include "core/clsLogFile.h"
#include "core/modGlobals.h"

namespace StoreInternal {

void Log(const QString& text, int16_t level)
{
    if (gLog)
        gLog->AddLog(text, level);
}

}  // namespace StoreInternal
