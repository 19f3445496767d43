#pragma once
// Number texts the screens share: rounding with halves away from zero (QString::number alone
// rounds the binary value's ties to even).
#include <QString>
#include <cmath>

namespace tavro {

// Rounded to `decimals` digits, halves away from zero: 57.5 -> "58", 1.25 -> "1.3".
inline QString roundedText(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return QString::number(std::round(v * scale) / scale, 'f', decimals);
}

// Megabytes as gigabytes (1024 MB = 1 GB): no decimal when whole, else exactly one. "1.5 GB".
inline QString gigabytesText(double mb) {
    const double gb = mb / 1024;
    return (gb == std::floor(gb) ? QString::number(gb, 'f', 0) : roundedText(gb, 1)) + QStringLiteral(" GB");
}

} // namespace tavro
