#pragma once
#include <QString>
#include <cmath>

// Appends a probability written with three decimals, exactly as QString::number(p, 'f', 3) writes
// it, without formatting a double: p × 1000 rounded to the nearest whole number gives the digits
// at once, unless it lies within a hair of a half (where the product's rounding error could tip
// it), or p is outside 0 to 1; those go to QString::number.
inline void AppendThreeDecimals(QString& out, double p)
{
    const double thousandths = p * 1000.0;
    const double nearest = std::nearbyint(thousandths);
    if (!(p >= 0 && p <= 1) || std::signbit(p) || 0.5 - std::fabs(thousandths - nearest) < 1e-6) {
        out += QString::number(p, 'f', 3);
        return;
    }
    const int n = static_cast<int>(nearest);
    const char16_t digits[5] = {char16_t(u'0' + n / 1000), u'.', char16_t(u'0' + n / 100 % 10),
                                char16_t(u'0' + n / 10 % 10), char16_t(u'0' + n % 10)};
    out.append(reinterpret_cast<const QChar*>(digits), 5);
}
