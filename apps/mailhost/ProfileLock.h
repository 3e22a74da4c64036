#pragma once
#include <QString>

// A lock file that names no process (empty, cut short or unreadable: a kill or a power cut between
// its making and its first synced write) is removed, unless a client holds it: a client locks the
// file itself from the moment it makes it, before it writes its name. True when it is gone.
bool RemoveLockOfNoOne(const QString& path);
