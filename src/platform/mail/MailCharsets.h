#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Text of mail parts: bytes in a declared (or missing, or wrong) charset read as well as they can
// be, line ends normalised, and format=flowed undone.
namespace Outlook::detail {

// Decodes text in a declared charset, best effort: an unknown or wrong charset falls back on UTF-8
// or Windows-1252 and is noted in warnings.
QString DecodeText(const QByteArray& bytes, QByteArray charset, QStringList& warnings);

// Reads bytes whose charset is unknown: valid UTF-8 as UTF-8; otherwise damaged UTF-8 when it holds
// valid multi-byte sequences, else Windows-1252.
QString GuessText(const QByteArray& bytes);

// Header text whose ISO-2022 encoded words each end in the charset's initial (ASCII) state, so
// that no shift state carries into the next word when adjacent words are decoded together; each
// word is then read on its own, as RFC 2047 has it. Returns the text unchanged when no word needed
// it (*changed false).
QByteArray SelfContainedIso2022Words(const QByteArray& header, bool* changed);

// The text of an unstructured header (a subject) from its raw value: folds undone, each RFC 2047
// encoded word decoded on its own in its charset, the white space between two adjacent encoded
// words dropped, and the text outside them read as GuessText reads bytes. Only a word whose UTF-8
// bytes stop inside a character is joined with the next word of the same charset, as mailers that
// split a character across two words expect.
QString DecodeHeaderText(const QByteArray& raw);

// All line ends as CRLF.
QString ToCrlf(const QString& text);

// All line ends as LF (what GMime expects of text it is given to encode).
QString ToLf(const QString& text);

// Undoes format=flowed: soft line breaks (a line ending in a space) join the next line of the same
// quote depth; space-stuffing is removed.
QString Unflow(const QString& text, bool delSp);

}  // namespace Outlook::detail
