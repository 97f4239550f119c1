// Deterministic test and demo signals: impulses, sines, seeded noise and plucked guitar notes.
#pragma once

#include <cstdint>
#include <vector>

namespace signals {

/// A unit impulse of `length` samples with the 1 at `position`.
std::vector<double> impulse(std::size_t length, std::size_t position = 0);

/// A sine of `frequencyHz` at `rateHz`, `amplitude` peak, starting at phase 0.
std::vector<double> sine(std::size_t length, double frequencyHz, double rateHz, double amplitude = 1.0);

/// Uniform white noise in [-amplitude, amplitude] from a fixed-seed generator (same seed, same samples).
std::vector<double> noise(std::size_t length, std::uint32_t seed, double amplitude = 1.0);

/// One plucked string (Karplus-Strong with a decay filter), `seconds` long, peak about `amplitude`.
std::vector<double> pluckedNote(double frequencyHz, double rateHz, double seconds, double amplitude,
                                std::uint32_t seed);

/// An ideal plucked string whose partials are exact harmonics of `frequencyHz` (so its pitch is
/// known exactly): partials up to 0.45 of the rate, the k-th at about 1/k of the first with a
/// seeded phase, each decaying exponentially, the higher ones faster (the first by 60 dB in about
/// three seconds); starts at once, peak about `amplitude`.
std::vector<double> harmonicPluck(double frequencyHz, double rateHz, double seconds, double amplitude,
                                  std::uint32_t seed);

/// A plucked stiff string: as `harmonicPluck`, but the k-th partial at k·f·sqrt(1 + B·k²) for the
/// inharmonicity B (about 1e-4 for a plain guitar string, up to 5e-4 for a wound bass string); its
/// first partial is at f·sqrt(1 + B).
std::vector<double> stiffPluck(double frequencyHz, double inharmonicity, double rateHz, double seconds,
                               double amplitude, std::uint32_t seed);

/// A short riff of plucked notes and chords, normalised to `peak` (e.g. 0.25 for about -12 dBFS).
std::vector<double> guitarRiff(double rateHz, double seconds, double peak, std::uint32_t seed = 1);

/// A walking bass line of plucked single notes (E1 to G2), normalised to `peak`.
std::vector<double> bassRiff(double rateHz, double seconds, double peak, std::uint32_t seed = 1);

/// Peak magnitude of a signal.
double peak(const std::vector<double>& signal);

/// Root-mean-square level of a signal.
double rms(const std::vector<double>& signal);

}  // namespace signals
