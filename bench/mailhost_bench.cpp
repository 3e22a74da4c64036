// The mail client's idle check, run every 500 ms while it waits for the add-ins to finish: it must
// cost the same with an empty Inbox as with 50,000 messages in it.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "MailStore.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"

using namespace Outlook;

namespace {

BenchProfile& TheProfile()
{
    static BenchProfile profile;
    return profile;
}

// Fills the Inbox up to count messages (half of them unread).
void FillInbox(int count)
{
    BenchProfile& p = TheProfile();
    MAPIFolderPtr inbox = p.ns->GetDefaultFolder(olFolderInbox);
    for (int i = inbox->Items()->Count(); i < count; ++i) {
        ItemPtr item = inbox->Items()->Add(olMailItem);
        item->SetSubject(QStringLiteral("Message %1").arg(i));
        item->SetSenderEmailAddress(QStringLiteral("sender%1@example.com").arg(i % 100));
        item->SetUnRead(i % 2 == 0);
        item->Save();
    }
}

void IdleCheck(benchmark::State& state)
{
    FillInbox(int(state.range(0)));
    const NameSpacePtr ns = TheProfile().ns;
    for (auto _ : state)
        benchmark::DoNotOptimize(MailStore::Fingerprint(ns));
}
BENCHMARK(IdleCheck)->Arg(0)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
