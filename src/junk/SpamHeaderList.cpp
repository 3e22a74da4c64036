/*
 * Keeps the header tests in a list searched from the front by name, and decides with one pattern
 * whether a text is a number. Since add removes before it appends, a name occurs at most once and
 * the first match is the only one.
 */
#include "junk/SpamHeaderList.h"

#include <QRegularExpression>

namespace {
// "5.", ".5" and "-1e3" match; "." and "1,5" do not.
const QRegularExpression kNumber(QStringLiteral("^\\s*[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?\\s*$"));
}

bool ReadsAsNumber(const QString& text)
{
    return kNumber.match(text).hasMatch();
}

double NumberValue(const QString& text, bool* ok)
{
    const bool number = ReadsAsNumber(text);
    if (ok)
        *ok = number;
    return number ? text.trimmed().toDouble() : 0;
}

QString SpamHeaderList::criteria(const QString& header) const
{
    const qsizetype i = indexOf(header);
    // An absent header and an empty criteria look alike here; contains tells them apart.
    return i < 0 ? QString() : m_tests[i].criteria;
}

void SpamHeaderList::add(const QString& header, const QString& criteria)
{
    remove(header);
    m_tests.append({header, criteria});
}

void SpamHeaderList::remove(const QString& header)
{
    const qsizetype i = indexOf(header);
    if (i >= 0)
        m_tests.removeAt(i);
}

qsizetype SpamHeaderList::indexOf(const QString& header) const
{
    for (qsizetype i = 0; i < m_tests.size(); ++i)
        if (m_tests[i].header.compare(header, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
