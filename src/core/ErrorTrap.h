#pragma once
#include <QString>
#include <cstdint>

// The two procedure styles share these. A procedure that stops at its first failure checks
// LogPendingError(source) after a step and returns its neutral value when it answers true; one that
// passes over failing steps calls it where its rules say the pending error is logged.
//
// When an error is pending it is logged with gLog->AddErrorLog(source, true) (or only cleared when
// there is no log) and the answer is true; otherwise nothing happens and the answer is false.
bool LogPendingError(const QString& source);

// Writes a line to the program's log at the level given, when there is a log (gLog may be null in
// tests of lower layers).
void LogLine(const QString& text, int16_t level);
