// Frequency responses of DSP units measured from their impulse responses.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace dsptest {

/// First `length` samples of a unit's response to a unit impulse; `step` maps one input sample to
/// one output sample and must start from rest.
template <typename Step>
std::vector<double> impulseResponse(Step step, std::size_t length = std::size_t{1} << 16) {
    std::vector<double> response(length);
    for (std::size_t n = 0; n < length; ++n) response[n] = step(n == 0 ? 1.0 : 0.0);
    return response;
}

/// The transform of an impulse response at freqHz: the unit's complex response there, provided
/// the response has died away within its length.
inline std::complex<double> responseAt(const std::vector<double>& response, double freqHz, double rate) {
    const double radiansPerSample = 6.283185307179586 * freqHz / rate;
    std::complex<double> sum;
    for (std::size_t n = 0; n < response.size(); ++n)
        sum += response[n] * std::polar(1.0, -radiansPerSample * static_cast<double>(n));
    return sum;
}

/// Magnitude in decibels.
inline double toDb(double magnitude) { return 20.0 * std::log10(magnitude); }

}  // namespace dsptest
