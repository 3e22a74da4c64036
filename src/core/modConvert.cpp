/*
 * Converts between stored text and typed values: 16-bit integers, dates, times, booleans and raw
 * text lines. The functions share no state and report failure through their results, never by
 * raising an error. The date writer and the date reader depend on the same two patterns, so a
 * change to one must be made in the other.
 */
#include "core/modConvert.h"

#include "platform/err/Err.h"
#include "platform/mail/AnsiText.h"

#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QTime>

#include <cmath>

bool TextToInt16(const QString& text, int16_t* value, int32_t* error)
{
    // Every failure leaves through here, so *value keeps its old content whenever the result is
    // false.
    auto fail = [&](int32_t number) {
        if (error)
            *error = number;
        return false;
    };
    const QString t = text.trimmed();
    double number = 0;
    bool ok = false;
    if (t.startsWith(QLatin1StringView("&H"), Qt::CaseInsensitive)) {
        // Four hexadecimal digits are a 16-bit pattern: &HFFFF is -1.
        const qlonglong n = t.mid(2).toLongLong(&ok, 16);
        // Six characters are the prefix and four digits; "&H12345" overflows even before its value
        // is looked at.
        if (ok && t.size() <= 6 && n <= 0xFFFF)
            number = double(int16_t(uint16_t(n)));
        else if (ok)
            return fail(Err::Overflow);
    } else if (t.startsWith(QLatin1StringView("&O"), Qt::CaseInsensitive)) {
        const qlonglong n = t.mid(2).toLongLong(&ok, 8);
        // Octal is limited by value, not by length: "&O177777" is 65535 and wraps to -1.
        if (ok && n <= 0xFFFF)
            number = double(int16_t(uint16_t(n)));
        else if (ok)
            return fail(Err::Overflow);
    } else {
        number = t.toDouble(&ok);
        ok = ok && std::isfinite(number);
    }
    if (!ok)
        return fail(Err::TypeMismatch);
    const double rounded = std::nearbyint(number);  // half to even in the default rounding mode
    // The range is checked after rounding: 32767.4 passes as 32767, while 32767.5 rounds to 32768
    // and overflows.
    if (rounded < -32768 || rounded > 32767)
        return fail(Err::Overflow);
    *value = int16_t(rounded);
    return true;
}

QString VariantToText(const QVariant& value, bool* ok)
{
    if (ok)
        *ok = true;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Midnight is written as a bare date, which TextToDateTime turns back into midnight.
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    }
    default:
        break;
    }
    // A null value gives empty text with *ok still true; only an inconvertible type counts as a
    // failure.
    if (!value.isValid() || value.isNull())
        return {};
    if (!value.canConvert<QString>()) {
        if (ok)
            *ok = false;
        return {};
    }
    return value.toString();
}

QString DecodeTextLine(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error, instead of input held back for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens in this conversion to QString, so it must come before hasError is asked.
    const QString text = utf8(bytes);
    return utf8.hasError() ? Win::FromWindows1252(bytes) : text;
}

QDateTime TextToDateTime(const QString& text)
{
    const QString t = text.trimmed();
    QDateTime when = QDateTime::fromString(t, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    if (!when.isValid())
        when = QDateTime(QDate::fromString(t, QStringLiteral("dd/MM/yyyy")), QTime(0, 0));
    return when.date().isValid() ? when : QDateTime();
}
