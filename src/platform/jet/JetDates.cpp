// Dates: the text form in which the database stores them, and the Jet literal and text-file forms read.
#include "platform/jet/JetDialect.h"

#include <QRegularExpression>

namespace Jet::detail {

// Converts to local time before formatting, so a value held in UTC is written as the local clock
// reading, which DateFromStorage takes as local again. Milliseconds and the zone are dropped; an
// invalid value gives an empty string, which reads back as invalid.
QString DateToStorage(const QDateTime& value)
{
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime DateFromStorage(const QString& s)
{
    // "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" (or with a T), read without a format parser: it is on the
    // path of every date value read.
    auto digits = [&](int from, int count, int& value) {
        value = 0;
        for (int k = from; k < from + count; ++k) {
            const QChar c = s[k];
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        return true;
    };
    // Only these two lengths pass, which keeps the fixed indexes below in range: up to 9 for a
    // date, up to 18 with a time.
    if (s.size() != 10 && s.size() != 19)
        return {};
    int y, mo, d, h = 0, mi = 0, se = 0;
    if (!digits(0, 4, y) || s[4] != u'-' || !digits(5, 2, mo) || s[7] != u'-' || !digits(8, 2, d))
        return {};
    if (s.size() == 19) {
        if ((s[10] != u' ' && s[10] != u'T') || !digits(11, 2, h) || s[13] != u':' || !digits(14, 2, mi)
            || s[16] != u':' || !digits(17, 2, se))
            return {};
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, se);
    // The digits alone prove nothing about range: 2024-01-31 25:05:09 gets this far and fails on
    // its hour.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::LocalTime);
}

QDateTime ParseJetDate(const QString& input)
{
    const QString text = input.trimmed();
    static const QRegularExpression us(
        QStringLiteral(R"(^(\d{1,2})/(\d{1,2})/(\d{2}|\d{4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*([AaPp][Mm])?)?$)"));
    static const QRegularExpression iso(
        QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?$)"));
    static const QRegularExpression timeOnly(QStringLiteral(R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*([AaPp][Mm])?$)"));

    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    QString ampm;
    QRegularExpressionMatch m;
    if ((m = us.match(text)).hasMatch()) {
        mo = m.captured(1).toInt();
        d = m.captured(2).toInt();
        y = m.captured(3).toInt();
        // Two-digit years split at 30: 29 becomes 2029, 30 becomes 1930. A year written with four
        // digits is left alone.
        if (m.captured(3).size() == 2)
            y += y < 30 ? 2000 : 1900;
        // Groups that took no part in the match are empty and convert to 0, so a date alone means
        // midnight.
        h = m.captured(4).toInt();
        mi = m.captured(5).toInt();
        se = m.captured(6).toInt();
        ampm = m.captured(7);
    } else if ((m = iso.match(text)).hasMatch()) {
        y = m.captured(1).toInt();
        mo = m.captured(2).toInt();
        d = m.captured(3).toInt();
        h = m.captured(4).toInt();
        mi = m.captured(5).toInt();
        se = m.captured(6).toInt();
    } else if ((m = timeOnly.match(text)).hasMatch()) {
        // A time alone falls on 30 December 1899, the day Jet counts dates from.
        y = 1899;
        mo = 12;
        d = 30;
        h = m.captured(1).toInt();
        mi = m.captured(2).toInt();
        se = m.captured(3).toInt();
        ampm = m.captured(4);
    } else {
        return {};
    }
    if (!ampm.isEmpty()) {
        if (h < 1 || h > 12)
            return {};
        const bool pm = ampm.compare(u"PM", Qt::CaseInsensitive) == 0;
        // The remainder turns hour 12 into 0 first: 12 AM gives 0, 12 PM gives 12, 1 PM gives 13.
        h = (h % 12) + (pm ? 12 : 0);
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, se);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::LocalTime);
}

}  // namespace Jet::detail
