// A real signal's transform of one length and its inverse, through FFTW.
// FFTW's planner is not thread-safe: transforms are made on one thread at a
// time (a measurement is worked out on one thread).
#pragma once

#include <complex>
#include <vector>

class RealFft
{
public:
    explicit RealFft (int size);
    ~RealFft();

    int size() const noexcept { return n; }

    /** The spectrum (size / 2 + 1 bins) of `signal`, zero-padded or cut to the size. */
    std::vector<std::complex<double>> forward (const std::vector<double>& signal);

    /** The signal (size samples) of a spectrum of size / 2 + 1 bins, scaled
        so that inverse (forward (x)) is x. */
    std::vector<double> inverse (const std::vector<std::complex<double>>& spectrum);

private:
    int n;
    double* timeData = nullptr;
    void* frequencyData = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;
};
