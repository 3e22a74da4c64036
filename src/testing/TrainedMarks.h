#pragma once
#include "junk/clsSpamFilter.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"

// The number of items of a folder marked as trained into the good (bad) corpus now.
inline int MarkedItems(clsSpamFilter& filter, const Outlook::MAPIFolderPtr& folder, bool good)
{
    const Outlook::ItemsPtr items = folder->Items();
    int marked = 0;
    for (int i = 1; i <= items->Count(); ++i)
        if (filter.MessageCorpusVersion(items->Item(i), good ? "Good" : "Bad")
            == (good ? filter.GoodCorpusVersion() : filter.BadCorpusVersion()))
            ++marked;
    return marked;
}
