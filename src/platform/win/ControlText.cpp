/*
 * Returns printable ASCII unchanged after one scan, and otherwise rebuilds the text one UTF-16
 * unit at a time, replacing controls and line separators and copying the rest.
 */
#include "platform/win/ControlText.h"

#include <algorithm>

namespace Win {

QString EscapeControls(const QString& text)
{
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; }))
        return text;  // printable ASCII: nothing to escape
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Line and paragraph separators end a line for some readers too.
        if (c.category() != QChar::Other_Control && c != QChar(0x2028) && c != QChar(0x2029)) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            out += c.unicode() < 0x100 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                       : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

}  // namespace Win
