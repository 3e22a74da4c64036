/*
 * Holds one error record per thread and the functions that set, read and clear it. Raising
 * replaces whatever was pending, so an earlier error is lost unless the caller saved it. Number 0
 * means no error, whatever the texts say. Preserve and Attempt in the header rest on Current,
 * Clear and the Raise that takes a record.
 */
#include "platform/err/Err.h"

namespace Err {
namespace {
// A failure on one thread is invisible to the others. To hand it over, Take() it there and Raise
// the record on the receiving thread.
thread_local Record t_current;
}

// The empty answer for an unknown number matters to Raise, which then falls back to a general
// text.
QString StandardDescription(int32_t number)
{
    switch (number) {
    case InvalidProcedureCall: return QStringLiteral("Invalid procedure call or argument");
    case Overflow: return QStringLiteral("Overflow");
    case OutOfMemory: return QStringLiteral("Out of memory");
    case SubscriptOutOfRange: return QStringLiteral("Subscript out of range");
    case TypeMismatch: return QStringLiteral("Type mismatch");
    case FileNotFound: return QStringLiteral("File not found");
    case FileAlreadyOpen: return QStringLiteral("File already open");
    case DeviceIOError: return QStringLiteral("Device I/O error");
    case FileAlreadyExists: return QStringLiteral("File already exists");
    case DiskFull: return QStringLiteral("Disk full");
    case InputPastEnd: return QStringLiteral("Input past end of file");
    case InvalidFileFormat: return QStringLiteral("Invalid file format");
    case PermissionDenied: return QStringLiteral("Permission denied");
    case PathFileAccessError: return QStringLiteral("Path/File access error");
    case PathNotFound: return QStringLiteral("Path not found");
    case ObjectVariableNotSet: return QStringLiteral("Object variable or With block variable not set");
    case SetNotSupportedAtRuntime: return QStringLiteral("Set not supported at runtime");
    case SetNotPermitted: return QStringLiteral("Set not permitted");
    case ObjectRequired: return QStringLiteral("Object required");
    case ObjectDoesNotSupport: return QStringLiteral("Object doesn't support this property or method");
    case AutomationError: return QStringLiteral("Automation error");
    case RemoteServerUnavailable: return QStringLiteral("The remote server machine does not exist or is unavailable");
    default: return {};
    }
}

void Raise(int32_t number, const QString& description, const QString& source)
{
    t_current.number = number;
    // The caller's text wins, then the standard one, then the general one. Raise(70) gives
    // "Permission denied", while Raise(1000) gives the general text. Raise(0) without a text
    // leaves an empty description and no pending error.
    t_current.description = description.isEmpty() ? StandardDescription(number) : description;
    if (number != 0 && t_current.description.isEmpty())
        t_current.description = QStringLiteral("Application-defined or object-defined error");
    t_current.source = source;
}

void Raise(const Record& record)
{
    // The record is stored as it is, with no text filled in, so putting back an empty record
    // restores the state without an error.
    t_current = record;
}

int32_t Number() { return t_current.number; }
QString Description() { return t_current.description; }
QString Source() { return t_current.source; }
Record Current() { return t_current; }
bool Failed() { return t_current.number != 0; }
void Clear() { t_current = Record{}; }

Record Take()
{
    // The copy must come before Clear(), which resets the record.
    Record r = t_current;
    Clear();
    return r;
}

}  // namespace Err
