// The tuner's pitch detector against tones of known pitch: sines and ideal plucked strings over the
// range of a bass and a guitar, in and out of tune, at several rates; silence, noise and chords.
#include "dsp/PitchDetector.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Cents between two frequencies; for example 2^(1/12) × 440 Hz against 440 Hz gives 100, and a
// frequency below the reference gives a negative value.
double cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

/// What the detector showed while a signal played.
struct Readings {
    // A negative value means no pitch has been shown yet, and listen tests for exactly that before
    // recording the time.
    double firstShownSeconds = -1.0;  ///< when a pitch was first shown
    double worstCents = 0.0;          ///< largest deviation from the truth from `settled` on
    int afterSettling = 0;            ///< analyses from `settled` on
    int shownAfterSettling = 0;       ///< of those, the ones that showed a pitch
    int shownAnywhere = 0;            ///< analyses that showed a pitch
};

// Feeds the signal sample by sample into a fresh detector prepared at `rate`. It reads frequency()
// only when the analyses() count has changed, so each analysis is counted once, however many
// samples it spans. A frequency of zero or below counts as no pitch. With `settled` at 0.0, every
// analysis counts toward the settled figures.
Readings listen(const std::vector<double>& signal, double rate, double trueHz, double settled = 0.2) {
    PitchDetector detector;
    detector.prepare(rate);
    Readings readings;
    std::uint64_t seen = 0;
    for (std::size_t n = 0; n < signal.size(); ++n) {
        detector.push(signal[n]);
        if (detector.analyses() == seen) continue;
        seen = detector.analyses();
        // The time of an analysis is the index of the sample that completed it; for example, n =
        // 9600 at 48 kHz is 0.2 s, the first instant the default `settled` counts.
        const double seconds = static_cast<double>(n) / rate;
        const double hz = detector.frequency();
        if (hz > 0.0) {
            ++readings.shownAnywhere;
            if (readings.firstShownSeconds < 0.0) readings.firstShownSeconds = seconds;
        }
        // Analyses before `settled` update only shownAnywhere and firstShownSeconds, so attack
        // transients cannot raise worstCents.
        if (seconds < settled) continue;
        ++readings.afterSettling;
        if (hz <= 0.0) continue;
        ++readings.shownAfterSettling;
        // The absolute value makes sharp and flat errors count alike.
        readings.worstCents = std::max(readings.worstCents, std::fabs(cents(hz, trueHz)));
    }
    return readings;
}

struct Note {
    const char* name;
    double hz;  // equal temperament, A4 = 440 Hz
};

// Thirteen notes from 30.87 Hz to 1318.51 Hz; every loop over notes below uses this same table.
const Note notes[] = {{"B0", 30.87},  {"E1", 41.20},   {"A1", 55.00},  {"E2", 82.41},  {"A2", 110.00},
                      {"D3", 146.83}, {"G3", 196.00},  {"B3", 246.94}, {"E4", 329.63}, {"A4", 440.00},
                      {"E5", 659.26}, {"C6", 1046.50}, {"E6", 1318.51}};

// At 48 kHz all five offsets run; at 44.1 and 96 kHz only +7 cents runs. That gives 65 + 13 + 13 =
// 91 cases, each checked with a sine and a plucked string.
TEST(PitchDetector, ReadsSinesAndPluckedStringsWithinOneCentAfter200Ms) {
    std::printf("  note      Hz  offset  rate    worst cents (sine, pluck)\n");
    for (const double rate : {48000.0, 44100.0, 96000.0}) {
        for (const Note& note : notes) {
            for (const double offset : {-37.0, -7.0, 0.0, 7.0, 23.0}) {
                if (rate != 48000.0 && offset != 7.0) continue;
                // The offset in cents becomes a frequency ratio; for example, A4 at +7 cents is
                // 440 × 2^(7/1200) ≈ 441.78 Hz.
                const double hz = note.hz * std::pow(2.0, offset / 1200.0);
                char trace[96];
                std::snprintf(trace, sizeof trace, "%s %+g cents at %g Hz", note.name, offset, rate);
                SCOPED_TRACE(trace);
                const auto length = static_cast<std::size_t>(1.2 * rate);
                const Readings sine = listen(signals::sine(length, hz, rate, 0.1), rate, hz);
                const Readings pluck = listen(signals::harmonicPluck(hz, rate, 1.2, 0.1, 3), rate, hz);
                for (const Readings* r : {&sine, &pluck}) {
                    // The first pitch must appear within 200 ms. From 200 ms on, every analysis
                    // must show a pitch within one cent of the truth.
                    EXPECT_GE(r->firstShownSeconds, 0.0);
                    EXPECT_LE(r->firstShownSeconds, 0.2);
                    EXPECT_EQ(r->shownAfterSettling, r->afterSettling) << "a reading went missing";
                    EXPECT_LE(r->worstCents, 1.0);
                }
                // Only the +7 cents case runs at all three rates, so the table gets one line per
                // note and rate.
                if (offset == 7.0)
                    std::printf("  %-4s %8.2f  %+5.0f  %6.0f  %6.3f  %6.3f\n", note.name, hz, offset, rate,
                                sine.worstCents, pluck.worstCents);
            }
        }
    }
}

/// `signal` with white noise added whose RMS is `belowDb` under the RMS of the signal's first half second.
std::vector<double> withNoise(std::vector<double> signal, double rate, double belowDb, std::uint32_t seed) {
    // The signal must be at least half a second long, since the head is taken from its first 0.5 ×
    // rate samples.
    const std::vector<double> head(signal.begin(), signal.begin() + static_cast<std::ptrdiff_t>(0.5 * rate));
    // For example, belowDb = 30 scales the head's RMS by 10^(−1.5) ≈ 0.0316.
    const double noiseRms = signals::rms(head) * std::pow(10.0, -belowDb / 20.0);
    // The √3 factor relates peak to RMS for noise spread evenly between plus and minus its peak,
    // whose RMS is the peak over √3; the third argument of signals::noise is given as that peak.
    const std::vector<double> hiss = signals::noise(signal.size(), seed, noiseRms * std::sqrt(3.0));
    for (std::size_t n = 0; n < signal.size(); ++n) signal[n] += hiss[n];
    return signal;
}

// There are 2+2+2+4+2+2 = 14 offsets per note across the six cases, so 13 notes give 182 runs.
// Each run is judged only on analyses from 250 ms on.
TEST(PitchDetector, FollowsTheFundamentalOfStiffStringsInNoiseWithinOneCent) {
    // Plucked strings from B0 to E6, plain or as stiff as a wound bass string, alone or with white
    // noise 30 dB under them, at several detunings and rates; read from 250 ms to 800 ms.
    struct Case {
        double inharmonicity, noiseDb, rate;
        std::initializer_list<double> offsets;
    };
    const Case cases[] = {
        {0.0, 0.0, 48000.0, {-31.0, 44.0}},  {1e-4, 30.0, 48000.0, {-12.0, 17.0}},
        {5e-4, 0.0, 48000.0, {-44.0, 0.0}},  {5e-4, 30.0, 48000.0, {-31.0, 0.0, 17.0, 44.0}},
        {5e-4, 30.0, 44100.0, {-23.0, 9.0}}, {5e-4, 30.0, 96000.0, {-9.0, 23.0}},
    };
    std::printf("  note  worst cents: plain | B 1e-4 noise | B 5e-4 | B 5e-4 noise | at 44.1 | at 96 kHz\n");
    for (const Note& note : notes) {
        std::printf("  %-4s", note.name);
        for (const Case& c : cases) {
            double worst = 0.0;
            for (const double offset : c.offsets) {
                const double hz = note.hz * std::pow(2.0, offset / 1200.0);
                // The reading follows the first partial, which the stiffness raises.
                const double partialHz = hz * std::sqrt(1.0 + c.inharmonicity);
                char trace[128];
                std::snprintf(trace, sizeof trace, "%s %+g cents, B = %g, noise -%g dB, %g Hz", note.name, offset,
                              c.inharmonicity, c.noiseDb, c.rate);
                SCOPED_TRACE(trace);
                std::vector<double> string = signals::stiffPluck(hz, c.inharmonicity, c.rate, 0.8, 0.3, 41);
                if (c.noiseDb > 0.0) string = withNoise(string, c.rate, c.noiseDb, 43);
                // The truth passed in is the raised partial, not the nominal pitch, so stiffness
                // alone does not count as error.
                const Readings r = listen(string, c.rate, partialHz, 0.25);
                EXPECT_EQ(r.shownAfterSettling, r.afterSettling) << "a reading went missing";
                EXPECT_LE(r.worstCents, 1.0);
                worst = std::max(worst, r.worstCents);
            }
            // This prints the worst value over the case's offsets; columns follow the order of
            // `cases` and the header printed above.
            std::printf("  %6.3f", worst);
        }
        std::printf("\n");
    }
}

TEST(PitchDetector, ShowsNoPitchOutsideItsRangeForChordsAndAPitchOnlyOfTheNoteDecayingIntoNoise) {
    const double rate = 48000.0;
    const auto length = static_cast<std::size_t>(1.5 * rate);
    // Seeds run 61, 62, … for the notes in turn. Only the first `length` samples of each pluck are
    // added, so each pluck must be at least 1.5 s long.
    const auto chord = [&](std::initializer_list<double> pitches) {
        std::vector<double> sum(length, 0.0);
        std::uint32_t seed = 60;
        for (const double hz : pitches) {
            const std::vector<double> note = signals::stiffPluck(hz, 1e-4, rate, 1.5, 0.1, ++seed);
            for (std::size_t n = 0; n < length; ++n) sum[n] += note[n];
        }
        return sum;
    };
    struct Case {
        const char* what;
        std::vector<double> signal;
    };
    const Case outside[] = {
        {"A0 sine (27.5 Hz)", signals::sine(length, 27.5, rate, 0.3)},
        {"A0 string", signals::stiffPluck(27.5, 5e-4, rate, 1.5, 0.3, 51)},
        {"a string 40 cents under B0 less half a semitone", signals::stiffPluck(28.57, 2e-4, rate, 1.5, 0.3, 52)},
        {"F6 and a half (1450 Hz) sine", signals::sine(length, 1450.0, rate, 0.3)},
        {"1800 Hz sine", signals::sine(length, 1800.0, rate, 0.3)},
        {"1800 Hz string", signals::stiffPluck(1800.0, 1e-4, rate, 1.5, 0.3, 53)},
        {"3000 Hz string", signals::stiffPluck(3000.0, 1e-4, rate, 1.5, 0.3, 54)},
        {"E major open chord", chord({82.41, 123.47, 164.81, 207.65, 246.94, 329.63})},
        {"A minor open chord", chord({110.0, 164.81, 220.0, 261.63, 329.63})},
        {"G major open chord", chord({98.0, 123.47, 146.83, 196.0, 246.94, 392.0})},
        {"silence", std::vector<double>(length, 0.0)},
        {"white noise at -30 dBFS", signals::noise(length, 55, 0.055)},
    };
    for (const Case& c : outside) {
        SCOPED_TRACE(c.what);
        // Only shownAnywhere is checked, so the true frequency passed in does not affect the
        // result. With `settled` at 0, every analysis counts.
        EXPECT_EQ(listen(c.signal, rate, 1.0, 0.0).shownAnywhere, 0);
    }

    // Notes dying 60 dB in a second into hiss 40 dB under their start: the note or nothing.
    for (const Note& note : notes) {
        SCOPED_TRACE(note.name);
        std::vector<double> string = signals::stiffPluck(note.hz, 2e-4, rate, 2.5, 0.3, 57);
        // The gain is 10^(−3t) with t in seconds: −60 dB at 1 s and −150 dB at 2.5 s.
        for (std::size_t n = 0; n < string.size(); ++n)
            string[n] *= std::pow(10.0, -3.0 * static_cast<double>(n) / rate);
        // The hiss level comes from the RMS of the first half second after the decay has been
        // applied.
        string = withNoise(string, rate, 40.0, 58);
        PitchDetector detector;
        detector.prepare(rate);
        std::uint64_t seen = 0;
        int shown = 0;
        for (std::size_t n = 0; n < string.size(); ++n) {
            detector.push(string[n]);
            if (detector.analyses() == seen) continue;
            seen = detector.analyses();
            if (detector.frequency() <= 0.0) continue;
            ++shown;
            // Any shown pitch must lie within half a semitone of the note. ASSERT ends the whole
            // test at the first reading that does not.
            ASSERT_LT(std::fabs(cents(detector.frequency(), note.hz)), 50.0)
                << "at " << static_cast<double>(n) / rate << " s";
        }
        // More than five readings are required, so showing nothing at all cannot pass.
        EXPECT_GT(shown, 5);
    }
}

TEST(PitchDetector, ShowsNothingForSilenceNoiseOrAChord) {
    const double rate = 48000.0;
    const auto length = static_cast<std::size_t>(2.0 * rate);
    std::vector<double> chord(length, 0.0);
    // C major and an E minor triad, each note an ideal plucked string.
    for (const double hz : {261.63, 329.63, 392.00, 164.81, 196.00, 246.94}) {
        const std::vector<double> note = signals::harmonicPluck(hz, rate, 2.0, 0.1, 11);
        for (std::size_t n = 0; n < length; ++n) chord[n] += note[n];
    }
    struct Case {
        const char* what;
        std::vector<double> signal;
    };
    const Case cases[] = {
        {"silence", std::vector<double>(length, 0.0)},
        {"quiet hum below -65 dBFS", signals::sine(length, 110.0, rate, 3e-4)},
        {"white noise at -20 dBFS", signals::noise(length, 7, 0.1)},
        {"loud white noise", signals::noise(length, 8, 0.9)},
        {"six strings at once", chord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(listen(c.signal, rate, 1.0, 0.0).shownAnywhere, 0);
    }
}

TEST(PitchDetector, FollowsANewNoteAndForgetsAnEndedOne) {
    const double rate = 48000.0;
    // The signal is 0.6 s at 110 Hz, then 0.6 s at 196 Hz, then 0.3 s of zeros: 1.5 s in all.
    std::vector<double> signal = signals::harmonicPluck(110.0, rate, 0.6, 0.2, 1);
    const std::vector<double> second = signals::harmonicPluck(196.0, rate, 0.6, 0.2, 2);
    signal.insert(signal.end(), second.begin(), second.end());
    signal.resize(signal.size() + static_cast<std::size_t>(0.3 * rate), 0.0);

    PitchDetector detector;
    detector.prepare(rate);
    // The detector keeps its state between calls, so spans must be contiguous and in order. It
    // returns whatever the last push left shown.
    auto shownAt = [&](double from, double to) {
        for (std::size_t n = static_cast<std::size_t>(from * rate); n < static_cast<std::size_t>(to * rate); ++n)
            detector.push(signal[n]);
        return detector.frequency();
    };
    EXPECT_NEAR(cents(shownAt(0.0, 0.5), 110.0), 0.0, 1.0);
    // The second note starts at 0.6 s, so this reads it 0.2 s after its onset.
    EXPECT_NEAR(cents(shownAt(0.5, 0.8), 196.0), 0.0, 1.0);
    EXPECT_EQ(shownAt(0.8, 1.5), 0.0) << "silence after the note shows nothing";
    // reset must clear the shown frequency even with no further input.
    detector.reset();
    EXPECT_EQ(detector.frequency(), 0.0);
}

}  // namespace
