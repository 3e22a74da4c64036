#pragma once

namespace Win {

// Makes the program's menu bars and dialogs take keys as the platform's do, in every window:
// - in a menu bar's keyboard mode (after Alt or F10) an access key that several menus share moves
//   the highlight to the next of them, and Return opens it (a key of one menu opens it at once);
// - Return or Enter on a focused push button presses it, so that a button reached by a shared
//   access key (which moves the focus to each owner in turn) acts on Return.
// Menus cycle between the entries that share a key by themselves. Calls after the first do nothing.
void InstallAccessKeys();

}  // namespace Win
