// Linear-phase half-band FIR stages that double or halve a signal's rate, in polyphase form.
#pragma once

#include <vector>

/// The taps of one half-band low-pass at twice a rate: a Kaiser-windowed sinc with its cutoff at a
/// quarter of the doubled rate, 4·half − 1 taps long. Every second tap but the centre one is zero;
/// the filter is made from its `half`·2 non-zero side taps (`branch`, symmetric) and the centre (½).
struct HalfBandDesign {
    int half = 0;                ///< the branch holds 2·half taps; the delay is 2·half − 1 samples
    std::vector<double> branch;  ///< the even taps of the doubled-rate filter times 2, summing to 1

    /// `half` ≥ 1 side-tap pairs, Kaiser window parameter `beta`.
    HalfBandDesign(int half, double beta);
    /// The filter's delay at the doubled rate, in samples.
    int delay() const noexcept { return 2 * half - 1; }
    /// The doubled-rate filter's gain (1 in the pass-band) at `cycles` per doubled-rate sample (0..½).
    double gainAt(double cycles) const noexcept;
};

/// Doubles the rate of one signal: each input sample gives two output samples, the first from the
/// branch, the second the input delayed by half − 1. The branch runs over whole runs of input at a
/// time, several outputs per vector instruction (SSE2, or AVX2 with fused multiply-adds when `wide`,
/// which the caller sets only after checking the processor); each output is the same sum, taps in
/// order, however a stream is split into calls. Sized at construction; `process` allocates nothing.
class HalfBandUpsampler {
public:
    HalfBandUpsampler(const HalfBandDesign& design, bool wide);
    /// Clears the history.
    void reset() noexcept;
    /// `count` samples of `input` to 2·`count` of `output` (the two may not overlap).
    void process(const double* input, int count, double* output) noexcept;

private:
    const std::vector<double>& branch;
    int length = 0;            ///< 2·half: samples of history the branch reads
    bool wide = false;         ///< AVX2 and FMA
    std::vector<double> line;  ///< from `start`: the last length − 1 inputs, then the run being processed
    int start = 0;             ///< 0 … halfBandRun; the history moves back to 0 only when a run needs room
};

/// Halves the rate of one signal: each pair of input samples gives one output sample, the branch
/// over the pairs' first samples plus ½ of a second sample half pairs back. Runs as the upsampler
/// does. Sized at construction; `process` allocates nothing.
class HalfBandDownsampler {
public:
    HalfBandDownsampler(const HalfBandDesign& design, bool wide);
    /// Clears the history.
    void reset() noexcept;
    /// 2·`count` samples of `input` to `count` of `output` (`output` may be `input`).
    void process(const double* input, int count, double* output) noexcept;

private:
    const std::vector<double>& branch;
    int length = 0;
    bool wide = false;
    std::vector<double> evenLine;  ///< from `start`: the pairs' first samples, the last length − 1, then the run
    std::vector<double> oddLine;   ///< from `start`: the pairs' second samples, the last half, then the run
    int start = 0;                 ///< as the upsampler's
};

/// Outputs a half-band stage computes per run of its work lines.
constexpr int halfBandRun = 256;
