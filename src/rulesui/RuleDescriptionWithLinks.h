#pragma once
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

#include "core/modRuleRecords.h"

// A rule written as a few lines of English in which every value the user can change is a link.
//
// The description is first a list of pieces: runs of plain text (line breaks as CR LF) and links,
// each link carrying its name ("EditFrom", "EditMove-0", ...). The markup text is made from the
// pieces with each text escaped, so a rule value can never open, close or rename a link; reading
// the markup back gives the same pieces.

struct RuleTextPiece
{
    QString text;
    QString linkName;  // empty for plain text
    bool IsLink() const { return !linkName.isEmpty(); }
    bool operator==(const RuleTextPiece&) const = default;
};

// A link name taken apart: the key, and the action slot after the dash (-1 when there is none or
// it is no number).
struct RuleLinkName
{
    QString key;
    int32_t slot = -1;
    bool hasSlot = false;
};
RuleLinkName SplitLinkName(const QString& linkName);

// The subject of the auto-reply template with that identifier; empty when there is none.
using TemplateDescriber = std::function<QString(int32_t)>;
// The program's auto-reply object's answer (empty while there is none).
QString ProgramTemplateDescription(int32_t ID);

// The description of a rule as pieces; an unset value ("#Ost#Unset#") reads "select".
QList<RuleTextPiece> RuleDescriptionPieces(const RULE& theRule,
                                           const TemplateDescriber& describe = ProgramTemplateDescription);
// The same as markup: text with <a href="name">text</a> elements.
QString RuleDescriptionWithLinks(const RULE& theRule, const TemplateDescriber& describe = ProgramTemplateDescription);

// Markup from pieces (texts escaped: & < > ") and back (entities turned back into characters).
// Reading tolerates markup not made here: an element without its closing </a> is plain text.
QString RuleMarkupFromPieces(const QList<RuleTextPiece>& pieces);
QList<RuleTextPiece> RulePiecesFromMarkup(const QString& markup);
