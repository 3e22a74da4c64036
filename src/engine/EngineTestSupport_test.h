#pragma once
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "core/modHelpers.h"
#include "core/modWindowHelpers.h"
#include "engine/EngineHooks.h"
#include "engine/classOstrel.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "store/classRulesDatabase.h"
#include "testing/EngineFixture.h"
#include "testing/QtPrinters.h"

// The tests name only the fields of a rule they care about ({.from = "a@b", .stop = true}).
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// One action row of a rule as the tests write it.
struct TestAction
{
    QString target;
    bool copy = false;
    bool markRead = false;
    QString importance;
    QString forwardTo;
    QString autoReply;
    bool deleteIt = false;
};

// One rule as the tests write it.
struct TestRule
{
    QString from;
    QString to;
    QString subject;
    QString body;
    bool incoming = true;
    bool stop = false;
    bool enabled = true;
    int32_t priority = 0;  // 0: after the rules already stored
    QList<TestAction> actions;
};

// Writes a rule and its action rows straight into the tables; returns the rule's ID.
inline int32_t AddTestRule(classRulesDatabase& db, const TestRule& r)
{
    auto q = [](const QString& s) { return QLatin1Char('\'') + SQLEscapeString(s) + QLatin1Char('\''); };
    auto b = [](bool v) { return v ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); };
    int32_t priority = r.priority;
    if (priority == 0) {
        if (Jet::RecordsetPtr rs = db.GetRS(QStringLiteral("SELECT MAX(Priority) FROM Rules"))) {
            priority = rs->Eof() ? 1 : rs->Value(0).toInt() + 1;
            rs->Close();
        }
    }
    EXPECT_EQ(db.RunCommand(QStringLiteral("INSERT INTO Rules (RuleName, Priority, FromEmail, ToEmail, SubjectContains, "
                                           "BodyContains, StopProcessing, IncomingRule, GroupID, Enabled) VALUES ('', ")
                            + QString::number(priority) + QStringLiteral(", ") + q(r.from.toLower()) + QStringLiteral(", ")
                            + q(r.to.toLower()) + QStringLiteral(", ") + q(r.subject) + QStringLiteral(", ") + q(r.body)
                            + QStringLiteral(", ") + b(r.stop) + QStringLiteral(", ") + b(r.incoming)
                            + QStringLiteral(", 0, ") + b(r.enabled) + QStringLiteral(")")),
              1);
    const int32_t id = db.GetLastID();
    for (const TestAction& a : r.actions) {
        EXPECT_EQ(db.RunCommand(QStringLiteral("INSERT INTO RuleActions (RuleID, [Copy], TargetFolder, [Delete], MarkAsRead, "
                                               "ChangeImportanceTo, ForwardTo, AutoReply) VALUES (")
                                + QString::number(id) + QStringLiteral(", ") + b(a.copy) + QStringLiteral(", ")
                                + q(a.target) + QStringLiteral(", ") + b(a.deleteIt) + QStringLiteral(", ")
                                + b(a.markRead) + QStringLiteral(", ") + q(a.importance) + QStringLiteral(", ")
                                + q(a.forwardTo) + QStringLiteral(", ") + q(a.autoReply) + QStringLiteral(")")),
                  1);
    }
    return id;
}

// A splash window that only records its status lines.
class RecordingSplash : public ISplashWindow
{
public:
    QWidget* Window() override { return nullptr; }
    void ShowStatus(const QString& status) override { lines.append(status); }
    QLabel* StatusLabel() override { return nullptr; }
    QStringList lines;
};

// An options window that records what the engine asks of it.
class FakeOptionsWindow : public IOptionsWindow
{
public:
    explicit FakeOptionsWindow(QStringList* calls, bool visible = false) : m_calls(calls), m_visible(visible) {}
    void SetOstrel(classOstrel* ost) override
    {
        m_calls->append(QStringLiteral("SetOstrel"));
        engine = ost;
    }
    bool Visible() override
    {
        m_calls->append(QStringLiteral("Visible"));
        return m_visible;
    }
    void Hide() override
    {
        m_calls->append(QStringLiteral("Hide"));
        m_visible = false;
    }
    void ReadOptions() override { m_calls->append(QStringLiteral("ReadOptions")); }
    void ShowOptions(int32_t lIndex, bool bUpdateTabStrip) override
    {
        m_calls->append(QStringLiteral("ShowOptions %1 %2").arg(lIndex).arg(bUpdateTabStrip));
    }
    void SetRulesLocation(const QString& text) override { m_calls->append(QStringLiteral("RulesLocation ") + text); }
    void ShowModal() override { m_calls->append(QStringLiteral("ShowModal")); }

    classOstrel* engine = nullptr;

private:
    QStringList* m_calls;
    bool m_visible;
};

// Error lines ("source: description(number)") among log lines.
inline QStringList ErrorLines(const QStringList& lines)
{
    static const QRegularExpression error(QStringLiteral("\\(-?\\d+\\)$"));
    QStringList found;
    for (const QString& line : lines)
        if (error.match(line).hasMatch())
            found.append(line);
    return found;
}

// The lines that begin with prefix.
inline QStringList LinesStartingWith(const QStringList& lines, const QString& prefix)
{
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            found.append(line);
    return found;
}

// The start-up lines of the pipeline's steps, in order (the first at level 4, the second at 5).
inline QStringList PipelineStartLines()
{
    return {QStringLiteral("Ostrel->InitialiseEngine: Initialise message analyser"),
            QStringLiteral("Ostrel->InitialiseEngine: initialising watched folders")};
}
inline int PipelineStartLinesAtLevel(int16_t level)
{
    return level >= 5 ? 2 : level >= 4 ? 1 : 0;
}
