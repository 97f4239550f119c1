// The zipper noise a moving control leaves on a steady tone, for tests of automation.
#pragma once

#include <cstddef>
#include <vector>

namespace glide {

/// The worst ratio (dB), over 50 ms windows (hop 25 ms) between frames `from` and `to`, of what is
/// left of `signal` after removing a tone of `rate / period` Hz and each of its harmonics with its own
/// slowly varying amplitude and phase, to the whole. Each harmonic's complex envelope is the signal
/// shifted down by the harmonic and smoothed by two moving sums of five periods (a 10 ms triangle,
/// with double zeros on every other harmonic and every 200 Hz around it); what the envelopes cannot
/// follow (sidebands of designs or gains that step) is what remains.
double residualDb(const std::vector<float>& signal, std::size_t period, std::size_t from, std::size_t to);

}  // namespace glide
