/*
 * Defines three global owners, empty at start; deleting their objects needs the complete classes
 * included here.
 */
#include "outlookui/modOutlookUIGlobals.h"

#include "outlookui/classArchiveMail.h"
#include "outlookui/classAutoReply.h"
#include "outlookui/clsOutlookUI.h"

std::unique_ptr<classAutoReply> gAutoReply;
std::unique_ptr<clsOutlookUI> gOutlookUI;
std::unique_ptr<classArchiveMail> gArchive;
