#pragma once
#include <QString>
#include <cstdint>

// The per-thread current error: the failure record that a failing operation leaves for its caller,
// a 32-bit signed number (0 for none) and a description. Stand-ins set it instead of throwing; a
// procedure reads it, logs it and clears it as its own rules say. No exception crosses a public
// member of the system.
namespace Err {

// Error numbers the system and its stand-ins use; numbers a caller must recognise keep the values
// of the platform they stand in for.
enum Number : int32_t {
    None = 0,
    InvalidProcedureCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    SubscriptOutOfRange = 9,
    TypeMismatch = 13,
    FileNotFound = 53,
    FileAlreadyOpen = 55,
    DeviceIOError = 57,
    FileAlreadyExists = 58,
    DiskFull = 61,
    InputPastEnd = 62,
    PermissionDenied = 70,
    PathFileAccessError = 75,
    PathNotFound = 76,
    ObjectVariableNotSet = 91,
    InvalidFileFormat = 321,
    SetNotSupportedAtRuntime = 382,
    SetNotPermitted = 387,
    ObjectRequired = 424,
    ObjectDoesNotSupport = 438,
    AutomationError = 440,
    RemoteServerUnavailable = 462,
};

struct Record
{
    int32_t number = 0;
    QString description;
    QString source;
};

// Sets the current error of the calling thread. An empty description takes the standard text of
// the number when there is one.
void Raise(int32_t number, const QString& description = {}, const QString& source = {});
void Raise(const Record& record);

int32_t Number();
QString Description();
QString Source();
Record Current();

// True while an error is pending (its number is not 0).
bool Failed();

void Clear();

// Returns the current error and clears it.
Record Take();

// The standard description of a number, or empty text when none is known.
QString StandardDescription(int32_t number);

// Keeps the caller's current error across a block that may raise and clear its own, and puts it
// back when the block ends. For code (such as the log) that must not disturb its caller's error.
class Preserve
{
public:
    Preserve() : m_saved(Current()) {}
    ~Preserve() { Raise(m_saved); }
    Preserve(const Preserve&) = delete;
    Preserve& operator=(const Preserve&) = delete;

private:
    Record m_saved;
};

// A scoped attempt at one or more steps whose outcome the caller wants to know without losing its
// own pending error: the current error is cleared on entry, so Failed() tells whether a step inside
// failed (and Current()/Take() what it was); when the attempt ends, the caller's pending error is
// given back. Use it instead of a bare Clear() before a step whose failure is read.
class Attempt
{
public:
    Attempt() { Clear(); }
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    bool Failed() const { return Err::Failed(); }
    bool Succeeded() const { return !Err::Failed(); }
    // The failure of the attempt so far, left pending.
    Record Current() const { return Err::Current(); }
    // The failure of the attempt so far, cleared so that later steps start clean.
    Record Take() { return Err::Take(); }

private:
    Preserve m_keep;  // constructed first: saves the caller's error before the constructor clears it
};

}  // namespace Err
