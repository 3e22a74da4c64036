#pragma once
#include <QString>

namespace Win {

// The text with its control characters (and line separators) written as \r, \n, \t, \xHH or
// \uHHHH, so that text from outside cannot end a line or forge one where it is printed or logged.
QString EscapeControls(const QString& text);

}  // namespace Win
