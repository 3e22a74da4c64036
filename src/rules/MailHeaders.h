#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Reading the header block of received mail, and the mark a forward carries.

// The header fields of a raw header block, unfolded, in their order: name and value (trimmed).
QList<QPair<QString, QString>> HeaderFields(const QString& block);

// The header each forward carries naming the own addresses that forwarded the message, the
// earlier ones first ("X-Loop: b@other.example, user@example.com"). A message that comes back
// with one of the user's own addresses in it is not forwarded again: two users whose rules
// forward to each other would otherwise pass one message between them for ever.
inline constexpr const char* kForwardMarkHeader = "X-Loop";

// The addresses the forward marks of a header block name, in their order.
QStringList ForwardMarks(const QString& headers);
