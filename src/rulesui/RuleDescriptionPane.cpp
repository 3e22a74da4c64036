/*
 * Shows a rule as plain text, described by the database once Initialise has supplied one, and by
 * its bare name before that or after Kill.
 */
#include "rulesui/RuleDescriptionPane.h"

#include "store/classRulesDatabase.h"

RuleDescriptionPane::RuleDescriptionPane(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("RichTextBoxLinks1"));
    setReadOnly(true);
    setOpenLinks(false);
}

void RuleDescriptionPane::SetActiveRule(const RULE& rule)
{
    m_rule = rule;
    setPlainText(m_db ? m_db->RuleSingleLineDescription(rule) : rule.name);
}

void RuleDescriptionPane::SetText(const QString& text)
{
    m_rule = RULE();
    setPlainText(text);
}
