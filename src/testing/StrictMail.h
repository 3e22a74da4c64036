#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Mail the client sends, held to what a strict receiving server takes: CRLF line ends only, no
// line over 998 characters, header fields of 7-bit printable text whose encoded words are at most
// 75 characters and well formed, the fields a message must have exactly once and those it may have
// once at most once, a MIME structure GMime reads in its strict modes without a warning, and each
// part's content fit for its transfer encoding. The message is parsed back by the client's own
// reader too, which must note nothing.
namespace StrictMail {

// Each way the message breaks those rules, one sentence each; empty when it keeps them all.
QStringList Faults(const QByteArray& wire);

// Fails the running test with every fault of the message, naming it by `what` (a file name).
void Expect(const QByteArray& wire, const QString& what = {});

// Checks every sent message (each outbox file) of the profiles beneath a home folder.
void ExpectOutboxesBeneath(const QString& root);

}  // namespace StrictMail
