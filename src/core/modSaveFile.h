#pragma once
#include <QByteArray>
#include <QString>

// Writes a whole file so that a crash, a full disk, a failed sync or a power cut never leaves a part
// of it in place of the old one: the bytes go to a temporary file beside it, which is synced and then
// renamed over the file, and the folder synced (Err::WriteFileDurably). True when the new file is in
// place. On failure the old file (if any) is untouched, no
// temporary file is left, and the current error is set: "Path not found" (76) when the folder is
// missing, "Permission denied" (70) when the file cannot be created, "Disk full" (61) when the disk
// or a size limit is reached, "Device I/O error" (57) otherwise.
bool SaveFileAtomically(const QString& path, const QByteArray& bytes);
