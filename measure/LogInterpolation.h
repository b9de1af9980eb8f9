// Values given at rising frequencies, read at any frequency: straight lines
// between the points on a logarithmic frequency axis, the ends held beyond
// them (a measurement's level, a calibration's curve).
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

inline double atLogFrequency (const std::vector<double>& hz, const std::vector<double>& values, double f)
{
    if (hz.empty())
        return 0.0;
    if (f <= hz.front())
        return values.front();
    if (f >= hz.back())
        return values.back();
    const auto i = (size_t) (std::upper_bound (hz.begin(), hz.end(), f) - hz.begin());
    const double t = std::log (f / hz[i - 1]) / std::log (hz[i] / hz[i - 1]);
    return values[i - 1] + t * (values[i] - values[i - 1]);
}
