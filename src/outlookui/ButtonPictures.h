#pragma once
#include <QIcon>

// The 24 x 24 pictures of the small picker buttons, drawn here rather than taken from a library:
// a mail folder (a folder with a letter on it) and a directory on disk (an open folder).
QIcon MailFolderPicture();
QIcon DirectoryPicture();
