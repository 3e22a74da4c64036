#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "platform/net/IpHelp.h"

// Helpers of the network information classes.

// The text up to, not including, its first NUL; the whole text when it has none.
QString TrimNull(const QString& text);

// A fixed character field of a record as text, cut at its first NUL.
template <size_t N>
QString FieldText(const char (&field)[N])
{
    return TrimNull(QString::fromLocal8Bit(field, qsizetype(N)));
}

// Writes text into a fixed character field, cut to leave room for the closing NUL.
template <size_t N>
void SetFieldText(char (&field)[N], const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit().left(qsizetype(N) - 1);
    std::fill(std::begin(field), std::end(field), '\0');
    std::copy(bytes.begin(), bytes.end(), field);
}

// The first length bytes as two-digit upper-case hexadecimal pairs joined by "-" (00-0C-29-FF);
// empty when length is 0.
QString HexPairs(const uint8_t* bytes, int32_t length);

// An IP_ADDR_STRING record holding an address and a mask.
IP_ADDR_STRING MakeAddrString(const QString& address, const QString& mask = {}, int32_t context = 0);
