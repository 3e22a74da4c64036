#pragma once
#include <QTextBrowser>

#include "core/modRuleRecords.h"

class classRulesDatabase;

// The description pane of the two rule managers: shows one rule as text and keeps its own copy of
// it. Change is raised after the user changed a value of the shown rule; the host then stores
// ActiveRule. Kill ends its use.
class RuleDescriptionPane : public QTextBrowser
{
    Q_OBJECT

public:
    explicit RuleDescriptionPane(QWidget* parent = nullptr);

    void Initialise(classRulesDatabase* db) { m_db = db; }
    RULE ActiveRule() const { return m_rule; }
    void SetActiveRule(const RULE& rule);
    // Shows a text in place of a rule (and forgets the rule).
    void SetText(const QString& text);
    QString Text() const { return toPlainText(); }
    void Kill() { m_db = nullptr; }

signals:
    void Change();

private:
    classRulesDatabase* m_db = nullptr;
    RULE m_rule;
};
