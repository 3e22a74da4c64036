/*
 * Hands a pending error or a line of text to gLog; without a log the error is cleared and the line
 * dropped.
 */
#include "core/ErrorTrap.h"

#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "platform/err/Err.h"

bool LogPendingError(const QString& source)
{
    if (!Err::Failed())
        return false;
    if (gLog)
        gLog->AddErrorLog(source, true);
    else
        Err::Clear();
    return true;
}

void LogLine(const QString& text, int16_t level)
{
    if (gLog)
        gLog->AddLog(text, level);
}
