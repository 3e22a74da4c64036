#pragma once
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>

// Conversions between texts and values as the system's data files and settings keep them.

// Text to a 16-bit integer: blanks around the number are allowed, a decimal fraction is rounded
// half to even, "&H" and "&O" read hexadecimal and octal digits. On failure *error (when given)
// receives 13 (type mismatch: no number) or 6 (overflow: outside -32768..32767) and the result is
// false.
bool TextToInt16(const QString& text, int16_t* value, int32_t* error = nullptr);

// A value as text: booleans "True"/"False", dates "dd/mm/yyyy" (with " hh:mm:ss" when a date-time
// has a time of day), times "hh:mm:ss", anything else as QVariant converts it. *ok (when given) is
// false for a value that has no text form.
QString VariantToText(const QVariant& value, bool* ok = nullptr);

// One line of a text file: UTF-8, or the system's 8-bit code page (Windows-1252) when the bytes
// are not valid UTF-8 (files written by an older version).
QString DecodeTextLine(const QByteArray& bytes);

// A date as VariantToText writes it ("dd/mm/yyyy", with " hh:mm:ss" for a time of day) read
// back; an invalid QDateTime for any other text.
QDateTime TextToDateTime(const QString& text);
