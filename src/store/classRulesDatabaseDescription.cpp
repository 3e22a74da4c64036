// The one-line English description of a rule, as the rule-groups tree shows it.
#include "store/classRulesDatabase.h"

QString classRulesDatabase::RuleSingleLineDescription(const RULE& theRule) const
{
    QString text = theRule.IncomingRule ? QStringLiteral("On arrival,") : QStringLiteral("On sending,");

    if (!theRule.fromEmail.isEmpty())
        text += QStringLiteral(" if from ") + theRule.fromEmail;
    if (!theRule.toEmail.isEmpty())
        text += (theRule.fromEmail.isEmpty() ? QStringLiteral(" if to ") : QStringLiteral(" and to ")) + theRule.toEmail;
    if (!theRule.SubjectContains.isEmpty()) {
        // The opening words already end in a comma, so one is added only when an address condition
        // stands in between.
        if (!text.endsWith(QLatin1Char(',')))
            text += QLatin1Char(',');
        text += QStringLiteral(" if the subject contains ") + theRule.SubjectContains;
    }
    if (!theRule.BodyContains.isEmpty()) {
        if (!text.endsWith(QLatin1Char(',')))
            text += QLatin1Char(',');
        text += QStringLiteral(" if the message contains ") + theRule.BodyContains;
    }

    const RULEACTIONS& a = theRule.action;
    // An unknown importance code repeats the word of the last known one in this description.
    QString importance;
    // Ends at the first missing slot, even if ActionCount promises more, so the arrays are not
    // read past their end.
    for (int32_t i = 0; i < a.ActionCount && a.HasSlot(i); ++i) {
        if (!a.TargetFolder[i].isEmpty())
            text += (a.Copy[i] ? QStringLiteral(" copy") : QStringLiteral(" move")) + QStringLiteral(" to ")
                    + a.TargetFolder[i];
        if (!a.AutoReply[i].isEmpty())
            text += QStringLiteral(" send autoreply");
        if (a.MarkAsRead[i])
            text += QStringLiteral(", mark as read");
        const QString& code = a.ChangeImportanceTo[i];
        if (!code.isEmpty()) {
            if (code == QLatin1String("H") || code == QLatin1String("h"))
                importance = QStringLiteral("high");
            else if (code == QLatin1String("N") || code == QLatin1String("n"))
                importance = QStringLiteral("normal");
            else if (code == QLatin1String("L") || code == QLatin1String("l"))
                importance = QStringLiteral("low");
            text += QStringLiteral(", and change to ") + importance + QStringLiteral(" importance");
        }
        if (!a.ForwardTo[i].isEmpty())
            text += QStringLiteral(", forward to ") + a.ForwardTo[i];
    }

    // The closing full stop belongs to this clause; other descriptions end without one.
    if (theRule.StopProcessing)
        text += QStringLiteral(" and stop processing.");
    return text;
}
