#pragma once
#include "platform/jet/JetDialect.h"
#include "platform/jet/JetTokens.h"

// The walk over a statement's tokens that every kind of statement shares (internal to the database
// layer): it writes the SQLite text and gathers the values bound to its ?.
namespace Jet::detail {

// What a statement kind asks of the walk beyond the common rewriting.
struct WalkPlan
{
    bool inlineLiterals = false;  // literals written into the text, and no parameters taken
    int keysAt = -1;              // the FROM before which the row identifiers of out.bases go
    int dropFrom = -1;            // the tokens dropFrom..dropTo are left out
    int dropTo = -1;
};

// Writes out.sql, out.values and out.parameterSlots from the tokens; capacity is the expected
// length of the text. On failure returns false and sets *error.
bool WalkStatement(const QVector<Token>& tokens, const WalkPlan& plan, const QVariantList& parameters,
                   qsizetype capacity, Translation& out, QString* error);

}  // namespace Jet::detail
