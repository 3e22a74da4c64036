/*
 * Gives the start-up globals the values they hold until set.
 */
#include "core/modStartupGlobals.h"

QString gProfileName = QStringLiteral("Unknown");
bool gHelperAvailable = true;
