// The tuner's pitch detector against tones of known pitch: sines and ideal plucked strings over the
// range of a bass and a guitar, in and out of tune, at several rates; silence, noise and chords.
#include "dsp/PitchDetector.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

/// What the detector showed while a signal played.
struct Readings {
    double firstShownSeconds = -1.0;  ///< when a pitch was first shown
    double worstCents = 0.0;          ///< largest deviation from the truth from `settled` on
    int afterSettling = 0;            ///< analyses from `settled` on
    int shownAfterSettling = 0;       ///< of those, the ones that showed a pitch
    int shownAnywhere = 0;            ///< analyses that showed a pitch
};

Readings listen(const std::vector<double>& signal, double rate, double trueHz, double settled = 0.2) {
    PitchDetector detector;
    detector.prepare(rate);
    Readings readings;
    std::uint64_t seen = 0;
    for (std::size_t n = 0; n < signal.size(); ++n) {
        detector.push(signal[n]);
        if (detector.analyses() == seen) continue;
        seen = detector.analyses();
        const double seconds = static_cast<double>(n) / rate;
        const double hz = detector.frequency();
        if (hz > 0.0) {
            ++readings.shownAnywhere;
            if (readings.firstShownSeconds < 0.0) readings.firstShownSeconds = seconds;
        }
        if (seconds < settled) continue;
        ++readings.afterSettling;
        if (hz <= 0.0) continue;
        ++readings.shownAfterSettling;
        readings.worstCents = std::max(readings.worstCents, std::fabs(cents(hz, trueHz)));
    }
    return readings;
}

struct Note {
    const char* name;
    double hz;  // equal temperament, A4 = 440 Hz
};

const Note notes[] = {{"B0", 30.87},  {"E1", 41.20},   {"A1", 55.00},  {"E2", 82.41},  {"A2", 110.00},
                      {"D3", 146.83}, {"G3", 196.00},  {"B3", 246.94}, {"E4", 329.63}, {"A4", 440.00},
                      {"E5", 659.26}, {"C6", 1046.50}, {"E6", 1318.51}};

TEST(PitchDetector, ReadsSinesAndPluckedStringsWithinOneCentAfter200Ms) {
    std::printf("  note      Hz  offset  rate    worst cents (sine, pluck)\n");
    for (const double rate : {48000.0, 44100.0, 96000.0}) {
        for (const Note& note : notes) {
            for (const double offset : {-37.0, -7.0, 0.0, 7.0, 23.0}) {
                if (rate != 48000.0 && offset != 7.0) continue;
                const double hz = note.hz * std::pow(2.0, offset / 1200.0);
                char trace[96];
                std::snprintf(trace, sizeof trace, "%s %+g cents at %g Hz", note.name, offset, rate);
                SCOPED_TRACE(trace);
                const auto length = static_cast<std::size_t>(1.2 * rate);
                const Readings sine = listen(signals::sine(length, hz, rate, 0.1), rate, hz);
                const Readings pluck = listen(signals::harmonicPluck(hz, rate, 1.2, 0.1, 3), rate, hz);
                for (const Readings* r : {&sine, &pluck}) {
                    EXPECT_GE(r->firstShownSeconds, 0.0);
                    EXPECT_LE(r->firstShownSeconds, 0.2);
                    EXPECT_EQ(r->shownAfterSettling, r->afterSettling) << "a reading went missing";
                    EXPECT_LE(r->worstCents, 1.0);
                }
                if (offset == 7.0)
                    std::printf("  %-4s %8.2f  %+5.0f  %6.0f  %6.3f  %6.3f\n", note.name, hz, offset, rate,
                                sine.worstCents, pluck.worstCents);
            }
        }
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
    std::vector<double> signal = signals::harmonicPluck(110.0, rate, 0.6, 0.2, 1);
    const std::vector<double> second = signals::harmonicPluck(196.0, rate, 0.6, 0.2, 2);
    signal.insert(signal.end(), second.begin(), second.end());
    signal.resize(signal.size() + static_cast<std::size_t>(0.3 * rate), 0.0);

    PitchDetector detector;
    detector.prepare(rate);
    auto shownAt = [&](double from, double to) {
        for (std::size_t n = static_cast<std::size_t>(from * rate); n < static_cast<std::size_t>(to * rate); ++n)
            detector.push(signal[n]);
        return detector.frequency();
    };
    EXPECT_NEAR(cents(shownAt(0.0, 0.5), 110.0), 0.0, 1.0);
    EXPECT_NEAR(cents(shownAt(0.5, 0.8), 196.0), 0.0, 1.0);
    EXPECT_EQ(shownAt(0.8, 1.5), 0.0) << "silence after the note shows nothing";
    detector.reset();
    EXPECT_EQ(detector.frequency(), 0.0);
}

}  // namespace
