// Long-term spectra for tests: Welch-averaged power spectra and third-octave band levels.
#pragma once

#include <cstddef>
#include <vector>

namespace spectrum {

/// Power per bin (0 ... fftSize/2) of a signal, Hann-windowed frames with half overlap, averaged.
std::vector<double> powerSpectrum(const std::vector<double>& signal, std::size_t fftSize);

/// Level in dB of the power in the third-octave band around `centreHz` (edges at centre / and * 2^(1/6)),
/// normalised by the frame length and the window's energy: a sine of amplitude A in the band reads
/// 20·log10(A/2) whatever the rate and FFT size, so spectra taken at different rates compare.
double bandLevelDb(const std::vector<double>& power, double rateHz, std::size_t fftSize, double centreHz);

/// Centres of the standard third-octave bands from `lowHz` to `highHz` inclusive (base-10 series).
std::vector<double> thirdOctaveCentres(double lowHz, double highHz);

}  // namespace spectrum
