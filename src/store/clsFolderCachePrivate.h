#pragma once
#include <QString>
#include <cstdint>

#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/NameSpace.h"

// Shared by the folder cache's source files: its log lines and the client's MAPI namespace.
namespace FolderCacheDetail {

inline void Log(const QString& text, int16_t level)
{
    if (gLog)
        gLog->AddLog(text, level);
}

// A detail line (level 4).
inline void Detail(const QString& text) { Log(text, 4); }
// Whether detail lines reach the log: a lookup made for every message builds its lines only then.
inline bool Details() { return gLog && gLog->Writes(4); }

// Makes sure a failure is pending before it is logged (a lookup that gave nothing without saying
// why still gets an error line).
inline void EnsureError(int32_t number, const QString& description)
{
    if (!Err::Failed())
        Err::Raise(number, description);
}

inline Outlook::NameSpacePtr MapiNamespace(Outlook::Application* client)
{
    if (!client) {
        Err::Raise(Err::ObjectVariableNotSet);
        return nullptr;
    }
    return client->GetNamespace(QStringLiteral("MAPI"));
}

}  // namespace FolderCacheDetail
