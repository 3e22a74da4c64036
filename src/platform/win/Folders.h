#pragma once
#include <QString>

namespace Win {

// The user's application-data folder: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share. No trailing "/". The folder is not created.
QString AppDataFolder();

// The user's temporary folder: $TMPDIR when set, else /tmp, always with a trailing "/".
QString TempFolder();

// Creates an empty file with a unique name in folder: up to three characters of prefix, four
// hexadecimal digits and ".tmp" (as in "Ost1A2F.tmp"). Returns its full path, or empty text
// (with the current error set) when no file could be created.
QString CreateUniqueTempFile(const QString& folder, const QString& prefix);

}  // namespace Win
