// How much of a tone's distortion is off its harmonic grid: the aliasing a nonlinear stage folds
// back below the band edge, measured on a tone that repeats exactly over the analysis window.
#pragma once

#include <cstddef>
#include <vector>

namespace aliasing {

/// Samples in the analysis window (a power of two): a tone made by `binTone` repeats exactly over it.
constexpr std::size_t windowLength = 65536;

/// The frequency nearest `nearHz` whose cycles fill the window exactly (a whole number of bins).
double binTone(double nearHz, double rateHz);

/// The energy below `bandHz` lying off the multiples of `toneHz` (a `binTone`), relative to all the
/// energy below `bandHz` (DC left out of both), in dB; over the last windowLength samples of
/// `signal`, which must hold at least that many. A tone distorted without aliasing reads very low.
double inharmonicShareDb(const std::vector<double>& signal, double rateHz, double toneHz, double bandHz = 20000.0);

/// The level in dB (re amplitude 1) of the component at `toneHz` (a `binTone`) over the last
/// windowLength samples of `signal`.
double toneLevelDb(const std::vector<double>& signal, double rateHz, double toneHz);

}  // namespace aliasing
