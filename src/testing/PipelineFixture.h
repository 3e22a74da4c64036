#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

#include "core/modGlobals.h"
#include "core/modRuleRecords.h"
#include "platform/err/Err.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/win/TickCount.h"
#include "store/classRulesDatabase.h"
#include "store/clsFolderCache.h"
#include "testing/FakeActionHooks.h"
#include "testing/FakePipelineHooks.h"
#include "testing/FakeRulesEngine.h"
#include "testing/LogCapture.h"
#include "testing/QtPrinters.h"
#include "testing/ScopedHooks.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"

// The pipeline's surroundings without the engine: a private home, a test mail profile as
// gOutlook, a log at the finest level, a fresh rules database and a folder cache on it (folders),
// and a tick count that moves only when the test moves it. Fakes of the actions' and the
// pipeline's hooks are wired, unset but for the engine, which hands out only the folder cache
// (cacheEngine); a test that wires an engine of its own hands it the cache.
class PipelineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Err::Clear();
        gOutlook = profile.application();
        Win::SetTickCountSource([this] { return ticks; });
        ASSERT_TRUE(db.OpenDatabase(home.path(QStringLiteral("Rules.mdb")), true));
        folders->OpenDatabase(db.DatabaseFile());
        pipelineHooks->engine = &cacheEngine;
        Err::Clear();
    }

    void TearDown() override
    {
        pipelineHooks->engine = nullptr;
        folders.reset();
        Win::ResetTickCountSource();
        gOutlook = nullptr;
        EXPECT_FALSE(Err::Failed()) << "an error was left pending: " << Err::Description().toStdString();
        Err::Clear();
    }

    // Commits one statement to the rules file as another program would, on a connection of its
    // own that no change stamp of this process sees.
    bool commitAsAnotherProgram(const QByteArray& sql)
    {
        sqlite3* program = nullptr;
        const bool opened = sqlite3_open(db.DatabaseFile().toUtf8().constData(), &program) == SQLITE_OK;
        const bool ok = opened && sqlite3_exec(program, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(program);
        return ok;
    }

    // One action row of a rule.
    struct Action
    {
        QString target = {};
        bool copy = false;
        bool markRead = false;
        QString importance = {};
        QString forwardTo = {};
        QString autoReply = {};
    };

    struct Rule
    {
        QString from = {};
        QString to = {};
        QString subject = {};
        QString body = {};
        bool incoming = true;
        bool stop = false;
        bool enabled = true;
        int32_t priority = 0;  // 0: the identifier
        bool deleteItem = false;
        QList<Action> actions = {};
    };

    // Stores a rule and returns its identifier.
    int32_t addRule(const Rule& r)
    {
        RULE rule = NewEmptyRule();
        rule.name = QStringLiteral("rule");
        rule.fromEmail = r.from;
        rule.toEmail = r.to;
        rule.SubjectContains = r.subject;
        rule.BodyContains = r.body;
        rule.IncomingRule = r.incoming;
        rule.StopProcessing = r.stop;
        rule.enabled = r.enabled;
        rule.Priority = r.priority;
        rule.action.Delete = r.deleteItem;
        for (int i = 0; i < r.actions.size(); ++i) {
            GrowRuleActions(rule);
            const Action& a = r.actions[i];
            rule.action.TargetFolder[i] = a.target;
            rule.action.Copy[i] = a.copy;
            rule.action.MarkAsRead[i] = a.markRead;
            rule.action.ChangeImportanceTo[i] = a.importance;
            rule.action.ForwardTo[i] = a.forwardTo;
            rule.action.AutoReply[i] = a.autoReply;
        }
        EXPECT_TRUE(db.AddUpdateRule(rule));
        Err::Clear();
        return rule.ID;
    }

    // A rule moving the item to a folder, with a given identifier (ids are kept as given).
    int32_t addRuleWithID(int32_t id, const Action& action, const QString& subject = {})
    {
        EXPECT_EQ(db.RunCommand(QStringLiteral("INSERT INTO Rules (ID, RuleName, Priority, FromEmail, ToEmail, "
                                               "SubjectContains, BodyContains, IncomingRule, StopProcessing, "
                                               "GroupID, Enabled) VALUES (%1, 'r%1', %1, '', '', '%2', '', TRUE, "
                                               "FALSE, 0, TRUE)")
                                    .arg(id)
                                    .arg(subject)),
                  1);
        EXPECT_EQ(db.RunCommand(QStringLiteral("INSERT INTO RuleActions (RuleID, Copy, TargetFolder, [Delete], "
                                               "MarkAsRead, ChangeImportanceTo, ForwardTo, AutoReply) VALUES "
                                               "(%1, %2, '%3', FALSE, %4, '%5', '', '')")
                                    .arg(id)
                                    .arg(action.copy ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
                                    .arg(action.target)
                                    .arg(action.markRead ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
                                    .arg(action.importance)),
                  1);
        return id;
    }

    // Makes the folder cache learn the folders made so far.
    void rebuildCache() { folders->BuildFolderCache(profile.ns()); Err::Clear(); }

    // The "OstProcessed" text of an item; empty when it has none.
    static QString processedText(const Outlook::ItemPtr& item)
    {
        QString text;
        if (Outlook::UserPropertyPtr p = item->UserProperties()->Find(QStringLiteral("OstProcessed")))
            text = p->Value().toString();
        Err::Clear();
        return text;
    }

    static void setProcessedText(const Outlook::ItemPtr& item, const QString& text)
    {
        item->UserProperties()->Add(QStringLiteral("OstProcessed"), Outlook::olText)->SetValue(text);
        item->Save();
    }

    // The log lines that contain a text.
    QStringList linesWith(const QString& part) const { return log.lines().filter(part); }

    // Declared in this order: the home first, so that everything else lives in it.
    TempHome home;
    LogCapture log{5};
    TestProfile profile;
    classRulesDatabase db;
    std::unique_ptr<clsFolderCache> folders = std::make_unique<clsFolderCache>();
    // The engine when a test wires none of its own: disabled, with only the folder cache.
    FakeRulesEngine cacheEngine{nullptr, nullptr, folders.get(), false};
    WiredFake<FakeActionHooks> actionHooks;
    WiredFake<FakePipelineHooks> pipelineHooks;
    uint32_t ticks = 1000;
};
