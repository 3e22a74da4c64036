#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

// File and process helpers. None keeps state; failures end the work quietly and give a neutral
// result (nothing done, empty text, false) with no error left pending. Paths use "/".

// Creates every missing folder of path, from the top down. A failing level ends the work silently.
void EnsureFolderExists(const QString& path);

// The text before the (n+1)-th "/" of path, or the whole path when it has fewer.
// "/a/b/c": n = 0 gives "", 1 gives "/a", 2 gives "/a/b", 3 or more the whole path.
QString GetPathPrefix(const QString& path, int16_t n);

// The last part of text after separator, one trailing separator ignored: ("/dir/file.txt", "/")
// gives "file.txt", ("/dir/", "/") gives "dir".
QString GetLastPathPart(const QString& text, const QString& separator);

// The user's temporary folder with its trailing "/", or empty text.
QString GetTempFolder();

// Creates an empty file with a unique name in the temporary folder and returns its full path, or
// empty text. An empty prefix becomes the first three letters of the application title, and the
// caller's variable receives it.
QString MakeTempFileName(QString& prefix);

// Runs program with its arguments (each passed as it stands; no shell is involved) and waits for
// it while letting pending events run. timeoutSeconds 0 waits without limit, a positive value at
// most that many seconds (the program is left running when the wait ends), a negative value looks
// once and returns. True when the wait ended; false when the program could not be started.
bool ShellAndWait(const QString& program, const QStringList& arguments, int32_t timeoutSeconds);
