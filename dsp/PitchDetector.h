// The fundamental frequency of a monophonic signal, for a tuner: a YIN search at about 6 kHz finds
// the period, a search at the full rate with interpolated lags refines it to a small fraction of a
// cent.
#pragma once

#include "dsp/BiQuad.h"

#include <cstdint>
#include <vector>

/// Finds the pitch of one signal from 30 Hz (B0 of a five-string bass) to 1.5 kHz.
///
/// Every sample passes a fourth-order low-pass (cutoff 0.3 of the coarse rate) into a ring at the
/// full rate; every D-th of them (D = rate / 6 kHz, rounded) also into the coarse ring. Every 25 ms
/// an analysis runs on the latest window, one longest period plus one window of the same length
/// (about 67 ms):
///  1. silence: the window's peak below −65 dBFS shows no pitch;
///  2. coarse: YIN's cumulative-mean-normalised difference function d'(τ) on the coarse ring; the
///     first dip below 0.15 (else the deepest one, if below 0.2) gives the period; a signal with no
///     dip that deep (noise, most chords) shows no pitch;
///  3. fine: the plain difference function on the full-rate ring, sampled on the coarse grid, at the
///     whole lags around D times that period, then at lags a fifth of a sample apart (four-point
///     interpolation) around the parabola's vertex, whose vertex is the period;
///  4. two analyses in a row within 30 cents of each other show their mean; otherwise no pitch.
/// `prepare` sizes everything for a rate (it allocates: processing stopped); `push` and the analyses
/// it runs allocate nothing.
class PitchDetector {
public:
    static constexpr double lowestHz = 30.0;          ///< lowest pitch found
    static constexpr double highestHz = 1500.0;       ///< highest pitch found
    static constexpr double coarseRateHz = 6000.0;    ///< about the rate of the coarse search
    static constexpr double analysisSeconds = 0.025;  ///< time between analyses
    static constexpr double silenceLevel = 5.6e-4;    ///< −65 dBFS: a quieter window has no pitch
    static constexpr double dipThreshold = 0.15;      ///< YIN's absolute threshold
    static constexpr double periodicityLimit = 0.2;   ///< no dip this deep: no pitch
    static constexpr double agreementCents = 30.0;    ///< two analyses in a row agree this closely

    PitchDetector();

    /// Processing stopped: sizes the rings and scratch for `rate` (> 0) and clears them.
    void prepare(double rate);
    /// Clears the rings and the reading; the sizes stay.
    void reset() noexcept;
    /// Audio thread: one input sample; every 25 ms this runs an analysis.
    void push(double x) noexcept;

    /// The pitch shown, in Hz; 0 when there is none.
    double frequency() const noexcept { return shownHz; }
    /// Analyses run since the last reset (for tests).
    std::uint64_t analyses() const noexcept { return analysisCount; }

private:
    void analyse() noexcept;
    /// The coarse period in coarse samples (fractional), or 0 for none.
    double coarsePeriod() noexcept;
    /// The full-rate period near `estimate` (full-rate samples), 0 when the refinement strays from
    /// it; sets the fine window's length.
    double finePeriod(double estimate) noexcept;
    /// The full-rate lag of least difference within `reach` whole lags of `estimate`, refined.
    double refineAround(double estimate, int reach) const noexcept;
    /// The difference at a lag relative to the energy of both windows: 0 for a perfect match.
    double normalisedDifference(double lag) const noexcept;
    /// Difference at a full-rate lag over the coarse grid of the fine window.
    double fineDifference(double lag) const noexcept;
    double fineSample(std::int64_t index) const noexcept;

    // settings derived from the rate
    double rate = 48000.0;
    int decimation = 8;
    int coarseLongest = 200;  ///< longest coarse lag searched (the lowest pitch), also the window
    int coarseShortest = 4;   ///< shortest coarse lag searched (the highest pitch)
    int hopCoarse = 150;      ///< coarse samples between analyses

    // low-pass before decimation
    BiQuad lowpass1;
    BiQuad lowpass2;

    // rings (power-of-two sizes) and scratch
    std::vector<double> fineRing;
    std::vector<double> coarseRing;
    std::vector<double> frame;       ///< the coarse window, oldest first
    std::vector<double> difference;  ///< d(τ)
    std::uint64_t fineMask = 0;
    std::uint64_t coarseMask = 0;
    std::int64_t fineCount = 0;        ///< full-rate samples pushed
    std::int64_t coarseCount = 0;      ///< coarse samples pushed
    std::int64_t fineWindowStart = 0;  ///< full-rate index where the fine window of this analysis starts
    int fineGridPoints = 200;          ///< coarse-grid points of the fine window (whole periods)

    // reading
    double previousHz = 0.0;  ///< the last analysis' result, 0 for none
    double shownHz = 0.0;
    std::uint64_t analysisCount = 0;
};
