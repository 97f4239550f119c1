/*
 * Turns a cutoff, rate and damping into the trapezoidal coefficients. setup designs and clears the
 * state, while retune designs and keeps it. The q overloads pass damping 0.5 / q, so q = 2 gives R
 * = 0.25.
 */
#include "dsp/StateVariableFilter.h"

#include "dsp/DesignLimits.h"

#include <cmath>

StateVariableFilter::StateVariableFilter(double cutoffHz, double rate) noexcept { setup(cutoffHz, rate); }

StateVariableFilter::StateVariableFilter(double cutoffHz, double rate, double q) noexcept { setup(cutoffHz, rate, q); }

void StateVariableFilter::setup(double cutoffHz, double rate) noexcept {
    design(cutoffHz, rate, 0.5);
    reset();
}

void StateVariableFilter::setup(double cutoffHz, double rate, double q) noexcept {
    design(cutoffHz, rate, 0.5 / q);
    reset();
}

void StateVariableFilter::retune(double cutoffHz, double rate) noexcept { design(cutoffHz, rate, 0.5); }

void StateVariableFilter::retune(double cutoffHz, double rate, double q) noexcept { design(cutoffHz, rate, 0.5 / q); }

void StateVariableFilter::reset() noexcept {
    lowpassOut = bandpassOut = bandrejectOut = highpassOut = 0.0;
    s1 = s2 = 0.0;
}

void StateVariableFilter::design(double cutoffHz, double rate, double dampingR) noexcept {
    // 2π rounded to ten decimals: the amplifier was voiced with this tuning.
    cutoffRadians = 6.2831853072 * limitCutoff(cutoffHz, rate);
    period = 1.0 / rate;
    // Pre-warps so that the bilinear map puts the digital cutoff exactly at the requested
    // frequency; for example, a cutoff of rate/4 that limitCutoff leaves unchanged gives tan(π/4)
    // = 1, so g = 1, and with R = 0.5, k = 2 and h = 1/3.
    warpedCutoff = std::tan(cutoffRadians * period * 0.5) * (2.0 / period);
    damping = dampingR;
    g = warpedCutoff * period * 0.5;
    k = 2.0 * damping + g;
    h = 1.0 / (2.0 * damping * g + 1.0 + g * g);
}
