#pragma once
#include <QString>
#include <cstdint>

// Text, path and version helpers shared across the system.

// Makes text safe inside a single-quoted SQL literal by doubling every "'". With forLike, also
// brackets the LIKE wildcards "[", "]", "%", "_", "?" and "#" so that they match themselves; the
// caller adds its own quotes and wildcards ("Name LIKE '%" + SQLEscapeString(x, true) + "%'").
QString SQLEscapeString(const QString& text, bool forLike = false);
// The text as a bound LIKE value that matches only itself: the LIKE form of SQLEscapeString without
// the doubled quotes, which bound values do not need.
QString SQLLikeText(const QString& text);
// A text as an SQL literal: SQLEscapeString between single quotes.
QString SQLQuoted(const QString& text);

// The system's own folder under the user's application data ($XDG_DATA_HOME/Ostrel), created
// when missing.
QString GetAppDataFolder();

// The address from its first "@" to the end, "@" included; empty text when there is no "@".
QString GetEmailDomain(const QString& address);

// The mail client's major version (12 for "12.0.6423.1000"), read once and kept; 0 when it could
// not be read, and then the next call asks again.
int16_t GetOutlookMajorVersion();
// Forgets the kept version (tests only; the running system never does).
void ResetOutlookMajorVersionCache();

// The form in which an address is written into log lines.
QString MaskForLog(const QString& address);

// The folder of the installed operating system, without a trailing "/": "/usr".
QString GetWindowsFolder();
