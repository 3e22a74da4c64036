#pragma once
#include <QList>

#include "platform/win/Win32Gdi.h"

namespace Outlook {

inline constexpr int kClientIconCount = 68;

// The pictures of the mail client's icon library, positions 0 to 67, each a large (32 x 32) and a
// small (16 x 16) picture drawn here. The positions the folder list uses show their folder kinds:
// 0 calendar, 1 contacts, 50 journal, 52 notes, 53 tasks, 55 mail folder, 56 mailbox, 58 inbox,
// 59 outbox, 60 sent items, 61 deleted items, 62 drafts, 67 junk e-mail; every other position
// shows a plain folder.
QList<Win::LibraryIcon> ClientIconLibrary();

}  // namespace Outlook
