/*
 * Wraps a pair of FFTW plans, one each way, around two buffers that the object owns. Both plans
 * are tied to those buffers, so each call copies its input in, runs the plan and copies the result
 * out. Since the directions share the buffers, calls on one object must not overlap.
 */
#include "measure/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>

RealFft::RealFft (int size) : n (size)
{
    timeData = fftw_alloc_real ((size_t) n);
    // A real signal's upper bins mirror the lower ones as conjugates, so n / 2 + 1 are enough: 5
    // for a size of 8.
    auto* bins = fftw_alloc_complex ((size_t) (n / 2 + 1));
    frequencyData = bins;
    forwardPlan = fftw_plan_dft_r2c_1d (n, timeData, bins, FFTW_ESTIMATE);
    inversePlan = fftw_plan_dft_c2r_1d (n, bins, timeData, FFTW_ESTIMATE);
}

RealFft::~RealFft()
{
    fftw_destroy_plan (static_cast<fftw_plan> (forwardPlan));
    fftw_destroy_plan (static_cast<fftw_plan> (inversePlan));
    fftw_free (timeData);
    fftw_free (frequencyData);
}

std::vector<std::complex<double>> RealFft::forward (const std::vector<double>& signal)
{
    const size_t used = std::min (signal.size(), (size_t) n);
    std::copy_n (signal.begin(), used, timeData);
    // Clears what an earlier call left behind; without it a short signal would be followed by old
    // samples.
    std::fill (timeData + used, timeData + n, 0.0);
    fftw_execute (static_cast<fftw_plan> (forwardPlan));
    const auto* bins = static_cast<const fftw_complex*> (frequencyData);
    std::vector<std::complex<double>> spectrum ((size_t) (n / 2 + 1));
    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = { bins[k][0], bins[k][1] };
    return spectrum;
}

std::vector<double> RealFft::inverse (const std::vector<std::complex<double>>& spectrum)
{
    auto* bins = static_cast<fftw_complex*> (frequencyData);
    for (size_t k = 0; k < (size_t) (n / 2 + 1); ++k)
    {
        const auto value = k < spectrum.size() ? spectrum[k] : std::complex<double>();
        bins[k][0] = value.real();
        bins[k][1] = value.imag();
    }
    fftw_execute (static_cast<fftw_plan> (inversePlan)); // (the c2r transform overwrites its input)
    std::vector<double> signal (timeData, timeData + n);
    // FFTW does not scale: four samples of 1 give a first bin of 4 and come back as 4 each, until
    // divided by n.
    for (auto& x : signal)
        x /= n;
    return signal;
}
