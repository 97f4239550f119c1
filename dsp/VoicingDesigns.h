// Analog prototypes of the amplifier's voicing networks: input coupling, gain control, tone stack.
#pragma once

#include "dsp/AnalogPrototype.h"

#include <cstdint>

// Each function models one passive network (resistances in ohms, capacitances in farads) and
// returns its H(s) for `BiQuad::designAnalog`. `guitarType` is the index of the "GUITAR,BASS" list:
// 1 ("BASS") doubles every capacitor, which moves every corner down one octave
// (H_bass(s) = H_guitar(2s)) and leaves the pass-band levels alone; any other value is "GUITAR".

/// Input coupling network, a first-order shelf lifting the highs; the amplifier uses k = 100.
/// R1 = 100000/k, R2 = 62500/k, R3 = 1500, C_in = 1 µF (2 µF for BASS):
/// H(s) = (R3·C_in·R1·s + R1) / ((R1 + R2)·R3·C_in·s + R1 + R2 + R3).
/// With k = 100: 0.32 at DC, R1/(R1 + R2) ≈ 0.615 at high frequencies, zero ≈ 106 Hz, pole ≈ 204 Hz.
AnalogPrototype inputFilterPrototype(double k, std::int32_t guitarType) noexcept;

/// Gain control network, a first-order high-pass whose pass-band level follows `gain` (0 … 1).
/// Rg = gain·1000000 + 1800, C_g = 4.7 nF (9.4 nF for BASS):
/// H(s) = Rg·C_g·s / (1001800·C_g·s + 1).
/// Pass-band level Rg/1001800; corner ≈ 33.8 Hz (16.9 Hz for BASS) whatever the gain.
AnalogPrototype gainFilterPrototype(double gain, std::int32_t guitarType) noexcept;

/// Mid/bass branch of the tone stack (second order, zero at DC); m = mids, b = bass,
/// Rs = 100000·slope, C1 = 100 nF, C2 = 47 nF (doubled for BASS):
/// H(s) = (A·s² + B·s) / (D·s² + E·s + 1) with A = 2.5e9·m·b·C1·C2,
/// B = 10000·m·(C1 + C2) + 250000·b·C1, D = 250000·b·C1·C2·(38000 + Rs) + A,
/// E = (Rs + 38000)·(C1 + C2) + B.
AnalogPrototype midBassPrototype(double mids, double bass, double slope, std::int32_t guitarType) noexcept;

/// Treble branch of the tone stack (first-order high-pass); t = treble, Rs = 100000·slope,
/// C3 = 250 pF (500 pF for BASS):
/// H(s) = C3·t·Rs²·s / (C3·((Rs + 38000)·250000 + 38000·Rs)·s + Rs + 38000).
/// Pass-band level t·Rs² / ((Rs + 38000)·250000 + 38000·Rs): about 0.0374·t at slope 0.25,
/// 0.2611·t at 1, 1.283·t at 4; corner about 2402, 2294, 2236 Hz.
AnalogPrototype treblePrototype(double treble, double slope, std::int32_t guitarType) noexcept;
