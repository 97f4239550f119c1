// A user impulse made ready for the engine at the host's rate: resampled (libsamplerate) and brought
// to the level of the built-in cabinets.
//
// Level: the mean energy of the response from 100 Hz to 5 kHz (where a guitar cabinet carries its
// sound; up to the Nyquist frequency of a file below 10 kHz) is made equal to the median of the same
// measure over the 41 built-in cabinets. The gain
// is limited so that the whole-band energy (20 Hz ... 20 kHz) stays within +9 dB of the built-in
// median: an impulse with next to nothing in the band is not blown up. ToneGainL/ToneGainR act on
// top, as on the built-in cabinets.
#pragma once

#include "cabinet/user/UserImpulse.h"

#include <string>
#include <vector>

/// Mean energies of a response (|H(f)|^2, unscaled sums of samples) over two frequency bands.
struct ImpulseLevel {
    double band = 0.0;       ///< 100 Hz ... 5 kHz
    double wholeBand = 0.0;  ///< 20 Hz ... 20 kHz (or the Nyquist frequency, when lower)
};

/// The level of `count` samples at `rate`. Not on the audio thread.
ImpulseLevel measureImpulseLevel(const double* samples, std::size_t count, int rate);

/// The median level of the built-in cabinets (their 44.1 kHz tables), computed once.
const ImpulseLevel& builtInCabinetLevel();

/// The gain that gives the impulse, at its own rate, the built-in cabinets' level.
double levelGain(const UserImpulse& impulse);

/// The impulse at the host rate as the engine convolves with it, or the reason it failed.
struct PreparedImpulse {
    std::vector<double> samples;
    std::string error;
};

/// Resamples the impulse to `hostRate` (libsamplerate's best sinc converter, aligned: sample n lands
/// at n * hostRate / fileRate) and scales it by fileRate / hostRate (the same response at every rate)
/// times the level gain. Not on the audio thread.
PreparedImpulse prepareUserImpulse(const UserImpulse& impulse, int hostRate);
