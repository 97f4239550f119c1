// The fundamental frequency of a monophonic signal, for a tuner: a YIN search on two decimated
// streams finds the period, the phase advance of the fundamental partial between two windows a
// whole number of periods apart measures its frequency to a fraction of a cent.
#pragma once

#include <cstdint>
#include <vector>

/// Finds the pitch of one signal from B0 (30.87 Hz) to E6 (1318.5 Hz), each within half a semitone.
///
/// Every D input samples are averaged into one sample of the fast stream (D = rate / 8 kHz,
/// rounded); every four fast samples, weighted as a triangle, make one of the slow stream (about
/// 2 kHz). Every 30 ms an analysis runs on the latest samples:
///  1. silence: a fast window whose peak is below −65 dBFS shows no pitch;
///  2. period: YIN's cumulative-mean-normalised difference function d'(τ), on the fast stream over
///     the periods of 150 Hz and up, on the slow stream down to the lowest pitch (the slow one
///     first while a low note shows, else the fast one first, the other when the first finds
///     nothing that step 4 accepts); the first local minimum whose interpolated value is below
///     0.2 gives the period; none gives no pitch (noise, chords without a common period in reach),
///     and one shorter than the highest pitch's neither;
///  3. frequency: three Hann windows of at least three periods and 40 ms on the stream that holds
///     the period well (the slow one below 190 Hz), the second a period after the first and the
///     last at least 30 ms after it, whole periods; the phase of their Fourier sums at the period's
///     frequency advances with the fundamental partial's frequency: over one period first (no
///     doubt which turn), then over the whole span. Overtones advance whole turns more over whole
///     periods, so their leakage cancels and a stiff string's raised overtones do not pull the
///     reading;
///  4. the fundamental partial must carry a tenth of the window's power (a chord's or a noise's
///     common period has nothing there), lie within 40 cents of the period found and within the
///     range, and the powers of the span's first and last quarter (whole periods) must lie within
///     10 dB of each other (no onset or stop within the span);
///  5. readings in a row each within 20 cents of the one before show the mean of the latest four
///     (from the second on); a reading that breaks the run, or none, shows no pitch.
/// `prepare` sizes everything for a rate (it allocates: processing stopped); `push` and the analyses
/// it runs allocate nothing.
class PitchDetector {
public:
    static constexpr double lowestHz = 29.98;         ///< B0 less half a semitone: nothing lower shows
    static constexpr double highestHz = 1357.0;       ///< E6 and half a semitone: nothing higher shows
    static constexpr double fastRateHz = 8000.0;      ///< about the rate of the fast stream
    static constexpr int slowFactor = 4;              ///< fast samples per slow sample
    static constexpr double splitHz = 150.0;          ///< the fast search's longest period
    static constexpr double slowBelowHz = 190.0;      ///< pitches below this are measured on the slow stream
    static constexpr double analysisSeconds = 0.03;   ///< time between analyses
    static constexpr double silenceLevel = 5.6e-4;    ///< −65 dBFS: a quieter window has no pitch
    static constexpr double dipThreshold = 0.2;       ///< YIN's absolute threshold
    static constexpr double fundamentalShare = 0.1;   ///< the fundamental partial's least share of the power
    static constexpr double consistencyCents = 40.0;  ///< the partial lies this close to the period found
    static constexpr double levelChange = 10.0;       ///< the span's first and last quarters' powers differ less
    static constexpr double agreementCents = 20.0;    ///< two analyses in a row agree this closely
    static constexpr int windowPeriods = 3;           ///< least periods in a measuring window
    static constexpr double windowSeconds = 0.04;     ///< least length of a measuring window
    static constexpr double hopSeconds = 0.03;        ///< least time between the measuring windows

    PitchDetector();

    /// Processing stopped: sizes the rings and scratch for `rate` (> 0) and clears them.
    void prepare(double rate);
    /// Clears the rings and the reading; the sizes stay.
    void reset() noexcept;
    /// Audio thread: one input sample; every 30 ms this runs an analysis.
    void push(double x) noexcept {
        sum += x;
        if (++phase < decimation) return;
        pushFast(sum * fastScale);
        sum = 0.0;
        phase = 0;
    }

    /// The pitch shown, in Hz; 0 when there is none.
    double frequency() const noexcept { return shownHz; }
    /// Analyses run since the last reset (for tests).
    std::uint64_t analyses() const noexcept { return analysisCount; }

private:
    /// One decimated stream: a ring of samples at its rate.
    struct Stream {
        std::vector<float> ring;
        std::uint64_t mask = 0;
        std::int64_t count = 0;  ///< samples written
        double rate = 8000.0;
        float at(std::int64_t index) const noexcept { return ring[static_cast<std::uint64_t>(index) & mask]; }
        void write(float v) noexcept { ring[static_cast<std::uint64_t>(count++) & mask] = v; }
    };

    void pushFast(double x) noexcept;
    void analyse() noexcept;
    /// The period in samples of `stream` (fractional) found by YIN with lags up to `longest` whose
    /// frequency is at most `highest` Hz (a shorter period found first means a pitch above it: -1),
    /// or 0 for none.
    double yinPeriod(const Stream& stream, int longest, int shortest) noexcept;
    /// The fundamental partial's frequency for a pitch `hz` the period search found, measured on the
    /// stream that suits it; 0 when it is out of range, too weak or strays from `hz`.
    double measure(double hz) noexcept;
    /// The frequency of the partial near `hz` measured on `stream`, 0 when it carries too little
    /// of the window's power or the windows do not fit the ring.
    double partialFrequency(const Stream& stream, double hz) noexcept;

    // settings derived from the rate
    int decimation = 6;
    double fastScale = 1.0 / 6.0;
    int fastLongest = 54;  ///< longest lag of the fast search
    int fastShortest = 2;  ///< shortest lag of the fast search
    int slowLongest = 70;  ///< longest lag of the slow search
    int slowShortest = 8;  ///< shortest lag of the slow search
    int hopFast = 200;     ///< fast samples between analyses

    // decimation state
    double sum = 0.0;
    int phase = 0;
    double slowNow = 0.0;   ///< the slow sample being summed
    double slowNext = 0.0;  ///< the next one's share of the same fast samples
    int slowPhase = 0;

    Stream fast;
    Stream slow;
    std::vector<float> frame;        ///< the search window, oldest first
    std::vector<double> difference;  ///< d(τ)

    // reading
    static constexpr int runCapacity = 4;  ///< readings averaged at most
    double run[runCapacity] = {};          ///< the current run's latest readings (a ring)
    int runLength = 0;                     ///< readings in the current run
    double shownHz = 0.0;
    std::uint64_t analysisCount = 0;
};
