#pragma once
#include <QString>

// Program-wide values that the add-in object settles at start-up and the rest of the system reads.
extern QString gProfileName;    // the mail client's profile; "Unknown" until it has been read
extern bool gHelperAvailable;   // whether the helper library may be used (import and export)
