// The level a meter shows for a value the amplifier reports in "/meter"
// (linear): 20 log10 of it plus 1.2 dB, truncated toward zero to whole dB,
// and -60 for anything not above -60 (a value of 0 or not a number too).
#pragma once

#include <cmath>

inline int meterLevelDb (float value) noexcept
{
    const double db = 20.0 * std::log10 ((double) value) + 1.2;
    if (! std::isfinite (db))
        return -60;
    const double whole = std::trunc (db);
    if (! (whole > -60.0))
        return -60;
    return whole < 1000.0 ? (int) whole : 1000;
}
