// Version-1 rule files.
#include "engine/classOstrel.h"

void classOstrel::ReadRules()
{
    // The conversion of version-1 rule files comes with the rule-file tools; until then there is
    // nothing to convert.
}
