// The amplifier heard from outside: renders through the loaded bundle at every supported rate and in
// every cabinet mode and voicing.
#include "tests/plugin/PluginHarness.h"
#include "tests/support/Spectrum.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace cobalt::test {
namespace {

/// A dense multitone (log-spaced partials from 60 Hz to 6 kHz, fixed phases, about pink): the same
/// continuous signal at any sample rate, with energy in every third-octave band. Partials above
/// 0.45 of the rate are left out, as they cannot be sampled.
std::vector<float> multitone(double rate, double seconds, double peak) {
    const auto length = static_cast<std::size_t>(seconds * rate);
    std::vector<double> signal(length, 0.0);
    const int partials = 240;
    for (int k = 0; k < partials; ++k) {
        const double frequency = 60.0 * std::pow(100.0, static_cast<double>(k) / (partials - 1));
        if (frequency > 0.45 * rate) break;
        const double amplitude = 1.0 / std::sqrt(frequency);
        const double phase = 2.399963 * k * k;  // spread phases keep the crest factor low
        const double step = 6.283185307179586 * frequency / rate;
        // A rotating phasor, set exactly every 4096 samples: as accurate as sin per sample, much faster.
        const std::complex<double> rotation = std::polar(1.0, step);
        std::complex<double> phasor;
        for (std::size_t n = 0; n < length; ++n) {
            if (n % 4096 == 0) phasor = std::polar(amplitude, step * static_cast<double>(n) + phase);
            signal[n] += phasor.imag();
            phasor *= rotation;
        }
    }
    const double top = signals::peak(signal);
    std::vector<float> out(length);
    for (std::size_t n = 0; n < length; ++n) out[n] = static_cast<float>(signal[n] * peak / top);
    return out;
}

/// A render of `input` on both channels at `rate` with some settings; returns the left output.
std::vector<std::vector<float>> render(double rate, const std::vector<float>& input, int channels,
                                       const std::vector<std::pair<std::string, double>>& settings = {}) {
    LoadedPlugin plugin;
    SessionConfig config;
    config.sampleRate = rate;
    config.inputChannels = channels;
    config.outputChannels = channels;
    config.maxBlockSize = 512;
    ProcessingSession session(plugin.instance, config);
    for (const auto& [title, plain] : settings) {
        const ParamID id = plugin.instance.parameterByTitle(title);
        session.nextChanges().add(id, 0, plugin.controller()->plainParamToNormalized(id, plain));
    }
    return session.render(std::vector<std::vector<float>>(static_cast<std::size_t>(channels), input), 512);
}

/// Third-octave levels of the plug-in's left output for the multitone at `rate`, from 80 Hz up to
/// `highestHz`. The FFT size follows the rate, so the bins are about 3 Hz wide at every rate.
std::vector<double> thirdOctaveLevels(double rate, double highestHz) {
    const auto out = render(rate, multitone(rate, 6.0, 0.25), 2);
    const std::vector<double> left(out[0].begin(), out[0].end());
    const auto fftSize = static_cast<std::size_t>(std::exp2(std::round(std::log2(16384.0 * rate / 48000.0))));
    const auto power = spectrum::powerSpectrum(left, fftSize);
    std::vector<double> levels;
    for (const double centre : spectrum::thirdOctaveCentres(80.0, highestHz))
        levels.push_back(spectrum::bandLevelDb(power, rate, fftSize, centre));
    return levels;
}

TEST(AmplifierRender, LongTermSpectraAgreeAcrossSampleRates) {
    // Designs, stages and cabinet tables all follow the rate, so third-octave levels from 80 Hz to
    // 5 kHz (a quarter of the rate where that is lower) hardly move from those at 48 kHz: at the
    // band rates the cabinet plays the library's own tables, at the others tables resampled from the
    // nearest band, and above 96 kHz the engines cover the duration they cover at 96 kHz.
    struct Row {
        double rate;
        double toleranceDb;
    };
    const Row rows[] = {
        {44100.0, 1.5},  {88200.0, 1.5},  {96000.0, 1.5},  // the band rates
        {8000.0, 1.0},   {16000.0, 1.0},  {22050.0, 1.0},  {32000.0, 1.0},
        {176400.0, 1.0}, {192000.0, 1.0}, {384000.0, 1.0},
    };
    const auto centres = spectrum::thirdOctaveCentres(80.0, 5000.0);
    const std::vector<double> reference = thirdOctaveLevels(48000.0, 5000.0);
    double largest = 0.0;
    for (const Row& row : rows) {
        const double highestHz = std::min(5000.0, row.rate / 4.0);
        const std::vector<double> levels = thirdOctaveLevels(row.rate, highestHz);
        std::printf("%8.0f Hz:", row.rate);
        for (std::size_t b = 0; b < levels.size(); ++b) {
            SCOPED_TRACE(std::to_string(row.rate) + " Hz, band " + std::to_string(centres[b]));
            const double difference = levels[b] - reference[b];
            largest = std::max(largest, std::fabs(difference));
            EXPECT_LT(std::fabs(difference), row.toleranceDb);
            std::printf(" %+5.2f", difference);
        }
        std::printf("\n");
    }
    std::printf("largest third-octave difference against 48 kHz: %.3f dB\n", largest);
    RecordProperty("largest_band_difference_db", std::to_string(largest));
}

// One wild input sample (a host or upstream fault) leaves no trace: 5 s later the output is what the
// same render without it gives, in every cabinet mode, with the output filters on and with the
// slowest grid filters working.
TEST(AmplifierRender, AHugeInputSpikeIsForgottenWithinFiveSeconds) {
    const double rate = 48000.0;
    const auto riff = signals::guitarRiff(rate, 1.0, 0.25, 5);
    std::vector<float> input(riff.begin(), riff.end());
    const std::size_t spikeAt = input.size();
    input.resize(input.size() + static_cast<std::size_t>(6.0 * rate), 0.0f);
    const std::size_t settled = spikeAt + static_cast<std::size_t>(5.0 * rate);
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, double>> settings;
    };
    const Row rows[] = {
        {"defaults", {}},
        {"ZLCrude", {{"ToneMode", 0}}},
        {"ZLNorm, output filters on", {{"ToneMode", 2}, {"OutFOFFON", 1}, {"OutFCutOffOn", 1}}},
        {"grid conduction on, slowest grid filters",
         {{"LS1GCondOFFON", 1},
          {"LS2GCondOFFON", 1},
          {"PAGCondOFFON", 1},
          {"LS1GridLPFc", 2.5},
          {"LS2GridLPFc", 2.5},
          {"PAGridLPFc", 2.5}}},
    };
    for (const Row& row : rows) {
        const auto clean = render(rate, input, 2, row.settings);
        for (float spike : {1e20f, 1e30f}) {
            SCOPED_TRACE(std::string(row.name) + ", spike " + std::to_string(spike));
            std::vector<float> spiked = input;
            spiked[spikeAt] = spike;
            const auto out = render(rate, spiked, 2, row.settings);
            for (std::size_t c = 0; c < 2; ++c) {
                double largest = 0.0;
                for (std::size_t n = settled; n < input.size(); ++n)
                    largest = std::max(largest, std::fabs(static_cast<double>(out[c][n]) - clean[c][n]));
                EXPECT_LE(largest, 1e-6) << "channel " << c;
                if (c == 0) std::printf("%s, spike %g: largest difference 5 s later %.3g\n", row.name, spike, largest);
            }
        }
    }
}

// A minute of a riff in every cabinet mode and voicing, on two channels and on one, stays finite,
// sounds and stays below +24 dBFS. One row per test, so that the 24 minutes of audio spread over the
// cores and no single test runs long.
struct MinuteRow {
    int channels;
    int toneMode;  ///< ToneMode: 0 ZLCrude, 1 Norm, 2 ZLNorm
    int voicing;   ///< VintMod
};

class AmplifierMinute : public ::testing::TestWithParam<MinuteRow> {};

TEST_P(AmplifierMinute, StaysFiniteAndSounds) {
    const MinuteRow row = GetParam();
    const double rate = 48000.0;
    const auto input = signals::guitarRiff(rate, 60.0, 0.25, 11);  // -12 dBFS peak
    const std::vector<float> riff(input.begin(), input.end());
    const auto out = render(rate, riff, row.channels, {{"ToneMode", row.toneMode}, {"VintMod", row.voicing}});
    EXPECT_TRUE(allFinite(out));
    double peak = 0.0;
    for (const float sample : out[0]) peak = std::max(peak, std::fabs(static_cast<double>(sample)));
    EXPECT_GT(peak, 1e-3);   // not silent
    EXPECT_LT(peak, 15.85);  // below +24 dBFS
}

std::vector<MinuteRow> everyChannelCountModeAndVoicing() {
    std::vector<MinuteRow> rows;
    for (int channels : {2, 1})
        for (int mode = 0; mode < 3; ++mode)
            for (int voicing = 0; voicing < 4; ++voicing) rows.push_back({channels, mode, voicing});
    return rows;
}

/// The row as the test's name shows it (ctest names each test after it): "stereo_Norm_voicing2".
void PrintTo(const MinuteRow& row, std::ostream* out) {
    static const char* const modes[] = {"ZLCrude", "Norm", "ZLNorm"};
    *out << (row.channels == 2 ? "stereo_" : "mono_") << modes[row.toneMode] << "_voicing" << row.voicing;
}

INSTANTIATE_TEST_SUITE_P(EveryCabinetModeAndVoicing, AmplifierMinute,
                         ::testing::ValuesIn(everyChannelCountModeAndVoicing()));

}  // namespace
}  // namespace cobalt::test
