#pragma once
#include <QByteArray>
#include <QString>

// Text in the system's ANSI code page, Windows-1252: what the original wrote and read as "ANSI"
// files, and the usual real charset behind unlabelled 8-bit mail.
namespace Win {

// Bytes to text. The five unassigned bytes keep their Latin-1 code points, so no byte is lost.
QString FromWindows1252(const QByteArray& bytes);
// Text to bytes; a character the code page cannot show becomes "?", as the system's conversion
// writes it.
QByteArray ToWindows1252(const QString& text);

}  // namespace Win
