/*
 * Walks the active explorer's current folder by position from 1, scores each mail item with the
 * filter, and flags and saves those that score high enough. A missing application, explorer,
 * folder or item list gives a count of 0, so nothing is touched.
 */
#include "junk/MarkLikelySpam.h"

#include "junk/clsSpamFilter.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/ui/Explorer.h"

void MarkLikelySpam(clsSpamFilter& filter, Outlook::Application* application)
{
    Err::Attempt attempt;
    const Outlook::ExplorerPtr explorer = application ? application->ActiveExplorer() : nullptr;
    const Outlook::MAPIFolderPtr folder = explorer ? explorer->CurrentFolder() : nullptr;
    const Outlook::ItemsPtr items = folder ? folder->Items() : nullptr;
    const int32_t count = items ? items->Count() : 0;
    for (int32_t i = 1; i <= count; ++i) {
        const Outlook::ItemPtr item = items->Item(i);
        if (!item || item->TypeName() != QLatin1String("MailItem")) {
            // An error left from fetching this item could otherwise spoil the Failed test of the
            // next one.
            Err::Clear();
            continue;
        }
        QString none = QStringLiteral("x");
        const double probability = filter.MessageSpamProbability(item, &none);
        // The comparison is strict: a score of exactly 0.8 is not flagged.
        if (!Err::Failed() && probability > 0.8) {
            item->SetFlagStatus(Outlook::olFlagMarked);
            item->Save();
        }
        Err::Clear();  // an item whose check or save fails is passed over
    }
}
