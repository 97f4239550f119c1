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
/// branch, the second the input delayed by half − 1. Sized at construction; `process` allocates
/// nothing and gives the same samples however a stream is split into calls.
class HalfBandUpsampler {
public:
    explicit HalfBandUpsampler(const HalfBandDesign& design);
    /// Clears the history.
    void reset() noexcept;
    /// `count` samples of `input` to 2·`count` of `output` (the two may not overlap).
    void process(const double* input, int count, double* output) noexcept;

private:
    const std::vector<double>& branch;
    int length = 0;               ///< 2·half: samples of history the branch reads
    int position = 0;             ///< where the newest sample is in the doubled history
    std::vector<double> history;  ///< each sample stored twice, `length` apart, for a contiguous window
};

/// Halves the rate of one signal: each pair of input samples gives one output sample, the branch
/// over the pairs' first samples plus ½ of a second sample half pairs back. Sized at construction;
/// `process` allocates nothing and gives the same samples however a stream is split into calls.
class HalfBandDownsampler {
public:
    explicit HalfBandDownsampler(const HalfBandDesign& design);
    /// Clears the history.
    void reset() noexcept;
    /// 2·`count` samples of `input` to `count` of `output` (`output` may be `input`).
    void process(const double* input, int count, double* output) noexcept;

private:
    const std::vector<double>& branch;
    int length = 0;
    int position = 0;
    std::vector<double> evenHistory;  ///< the pairs' first samples, stored twice as in the upsampler
    std::vector<double> oddHistory;   ///< the pairs' second samples, a ring of `half`
    int oddPosition = 0;
};
