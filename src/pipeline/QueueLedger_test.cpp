// The queue's ledger of entries carried out: what the stores hold, what is unfinished and why,
// and the folders the unfinished entries came from, after each sequence of outcomes.
#include "pipeline/QueueLedger.h"

#include <QStringList>
#include <gtest/gtest.h>

#include "testing/QtPrinters.h"

namespace {

// One outcome the queue reports. Held and Done are CarriedOut with and without held writes.
struct Step
{
    enum Kind { Done, Held, Failed, Written, Refused, Filed, NotFiled } kind;
    // Fields a kind does not use stay empty, since the loop converts key and folder for every
    // step.
    const char* key = "";
    const char* folder = "";
    const char* why = "";
};

Step done(const char* key, const char* folder) { return {Step::Done, key, folder}; }
Step held(const char* key, const char* folder) { return {Step::Held, key, folder}; }
Step failed(const char* key, const char* folder, const char* why) { return {Step::Failed, key, folder, why}; }
Step written() { return {Step::Written}; }
// The two empty strings only fill key and folder, so that the reason reaches why, the fourth
// member.
Step refused(const char* why) { return {Step::Refused, "", "", why}; }
Step filed(const char* key) { return {Step::Filed, key}; }
Step notFiled(const char* key) { return {Step::NotFiled, key}; }

// A std::set is walked in ascending order, so no sorting is needed. Null becomes an empty list,
// which the table writes as {}.
QStringList sorted(const std::set<QString>* keys)
{
    return keys ? QStringList(keys->begin(), keys->end()) : QStringList();
}

// Each case replays its steps on a fresh ledger and then checks every query at once, so a step
// that updates one record but not another shows up.
TEST(QueueLedger, EachSequenceOfOutcomesLeavesTheEntriesItShould)
{
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        // Unfinished keys are listed in text order but refused ones in the order carried out: b
        // held before a gives {"a", "b"} here and {"b", "a"} in refused.
        QStringList unfinished;                     // sorted
        QString reason;                             // of the last refusal
        // An empty list stands for a null answer. When "a" fails from F and then from G, F must
        // give null and G must give {"a"}.
        QList<QPair<QString, QStringList>> byFolder;  // the unfinished keys each folder names
        size_t held = 0;
        QStringList refused = {};  // what the last Refused gave back, in order
        int notFiled = 0;
    } cases[] = {
        {"carried out and written at once", {done("a", "F")}, {}, "", {{"F", {}}}},
        {"an action refused", {failed("a", "F", "The disk is full")}, {"a"}, "The disk is full", {{"F", {"a"}}}},
        {"refused, then carried out when queued again",
         {failed("a", "F", "full"), done("a", "F")}, {}, "full", {{"F", {}}}},
        {"held, then written", {held("a", "F"), held("b", "G"), written()}, {}, "", {{"F", {}}, {"G", {}}}},
        {"held, written nothing of",
         {held("b", "F"), held("a", "G"), refused("The store could not be written")},
         {"a", "b"}, "The store could not be written", {{"F", {"b"}}, {"G", {"a"}}}, 0, {"b", "a"}},
        {"a written batch stays written when the next is refused",
         {held("a", "F"), written(), held("b", "F"), refused("full")}, {"b"}, "full", {{"F", {"b"}}}, 0, {"b"}},
        {"held writes wait for the write",
         {failed("a", "F", "first"), held("a", "F"), held("b", "F")}, {}, "first", {{"F", {}}}, 2},
        {"refused, carried out again into a batch the store refuses",
         {failed("a", "F", "first"), held("a", "F"), refused("second")}, {"a"}, "second", {{"F", {"a"}}}, 0, {"a"}},
        {"refused again after its item moved to another folder",
         {failed("a", "F", "first"), failed("a", "G", "second")}, {"a"}, "second", {{"F", {}}, {"G", {"a"}}}},
        {"refused, from no folder known", {failed("a", "", "full")}, {"a"}, "full", {{"", {}}}},
        {"one failure among several", {failed("a", "F", "full"), done("b", "F"), done("c", "F")}, {"a"}, "full",
         {{"F", {"a"}}}},
        {"a refusal with nothing held", {refused("full")}, {}, "full", {}},
        {"not filed into every folder, then filed",
         {notFiled("a"), notFiled("b"), notFiled("a"), filed("b")}, {}, "", {}, 0, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueLedger ledger;
        // Declared outside the loop over the steps, since it is compared only after the last of
        // them.
        QStringList refused;
        for (const Step& s : c.steps) {
            const QString key = QString::fromLatin1(s.key), folder = QString::fromLatin1(s.folder);
            switch (s.kind) {
            case Step::Done:
            case Step::Held:
                // Every entry gets the same move target, so the Refused step can check that it
                // comes back with each held entry.
                ledger.CarriedOut(key, folder, QStringLiteral("\\\\Personal Folders\\Sorted"), s.kind == Step::Held);
                break;
            case Step::Failed:
                ledger.NotCarriedOut(key, folder, QString::fromLatin1(s.why));
                break;
            case Step::Written:
                ledger.Written();
                break;
            case Step::Refused:
                // Only the last refusal of a case is compared, so the keys of an earlier one are
                // dropped.
                refused.clear();
                for (const QueueLedger::Held& entry : ledger.Refused(QString::fromLatin1(s.why))) {
                    refused << entry.key;
                    EXPECT_EQ(entry.movedTo, "\\\\Personal Folders\\Sorted");
                }
                break;
            case Step::Filed:
            case Step::NotFiled:
                // Both kinds share one call; the kind itself supplies the allFolders flag.
                ledger.Filed(key, s.kind == Step::Filed);
                break;
            }
        }
        QStringList unfinished;
        // The keys are asked for in text order, so the result compares directly with the table. A
        // case using another key needs it added here.
        for (const QString key : {"a", "b", "c"})
            if (ledger.IsUnfinished(key))
                unfinished << key;
        EXPECT_EQ(unfinished, c.unfinished);
        // The count also catches an unfinished entry under a key the loop above does not ask for.
        EXPECT_EQ(ledger.UnfinishedCount(), c.unfinished.size());
        // The reason outlives its entry: a failure with "full" followed by done leaves nothing
        // unfinished but still reports "full".
        EXPECT_EQ(ledger.UnfinishedReason(), c.reason);
        for (const auto& [folder, keys] : c.byFolder) {
            EXPECT_EQ(sorted(ledger.UnfinishedFrom(folder)), keys) << qPrintable(folder);
            // A folder left without unfinished entries is dropped, not kept empty.
            EXPECT_EQ(ledger.UnfinishedFrom(folder) == nullptr, keys.isEmpty()) << qPrintable(folder);
        }
        // Held entries are counted until Written or Refused. Two held steps with neither after
        // them leave 2, even when one of the keys had failed before.
        EXPECT_EQ(ledger.HeldCount(), c.held);
        EXPECT_EQ(refused, c.refused);
        // Messages are counted once each: not filed a, b and a again, then b filed, leaves 1.
        EXPECT_EQ(ledger.NotFiledCount(), c.notFiled);
    }
}

}  // namespace
