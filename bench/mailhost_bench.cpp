// The mail client's idle check, run every 500 ms while it waits for the add-ins to finish: it must
// cost the same with an empty Inbox as with 50,000 messages in it. And its summary of where the
// mail is, over mail filed into 100 folders: its cost a message must not grow with the mail.
#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <map>
#include <memory>

#include "BenchSupport.h"
#include "MailStore.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"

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

// Mail filed as the side-by-side run files it: message j from sender j % F in "Folder <j % F>"
// below the Inbox, marked with the rule that filed it, so that the folders' ids interleave.
struct FiledMail
{
    BenchProfile profile;
    std::vector<MAPIFolderPtr> folders;
    int count = 0;

    explicit FiledMail(int folderCount)
    {
        MAPIFolderPtr inbox = profile.ns->GetDefaultFolder(olFolderInbox);
        for (int i = 0; i < folderCount; ++i)
            folders.push_back(inbox->Folders()->Add(QStringLiteral("Folder %1").arg(i)));
    }

    void fillTo(int messages)
    {
        profile.ns->HoldWrites();
        for (; count < messages; ++count) {
            const int rule = count % int(folders.size());
            ItemPtr item = folders[size_t(rule)]->Items()->Add(olMailItem);
            item->SetSubject(QStringLiteral("Message %1").arg(count));
            item->SetSenderEmailAddress(QStringLiteral("sender%1@example%2.com").arg(rule).arg(rule % 50));
            item->UserProperties()->Add(QStringLiteral("OstProcessed"), olText)->SetValue(QStringLiteral("Rule %1").arg(rule));
            item->Save();
            if (count % 1000 == 999) {
                profile.ns->WriteHeld();
                profile.ns->HoldWrites();
            }
        }
        profile.ns->WriteHeld();
    }
};

// The summary of range(0) messages in range(1) folders; a mail of each shape is filled once and
// grown for the larger counts.
void Summary(benchmark::State& state)
{
    static std::map<int, std::unique_ptr<FiledMail>> byFolders;
    std::unique_ptr<FiledMail>& mail = byFolders[int(state.range(1))];
    if (!mail)
        mail = std::make_unique<FiledMail>(int(state.range(1)));
    mail->fillTo(int(state.range(0)));
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(MailStore::Summary(mail->profile.ns));
    state.counters["us_per_message"] = double(clock.nsecsElapsed()) / 1e3 / double(state.iterations()) / double(state.range(0));
}
BENCHMARK(Summary)
    ->Args({10000, 100})
    ->Args({100000, 100})
    ->Args({10000, 10000})
    ->Args({100000, 10000})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
