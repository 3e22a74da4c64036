#include "outlookui/modOutlookUIGlobals.h"

classAutoReply* gAutoReply = nullptr;
clsOutlookUI* gOutlookUI = nullptr;
