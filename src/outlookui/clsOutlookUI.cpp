#include "outlookui/clsOutlookUI.h"

void clsOutlookUI::CreateUI()
{
    // The mail client stand-in has no command bars yet, so there is nothing to add the toolbar
    // and the menu to.
    m_created = true;
}
