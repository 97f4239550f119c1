// The amplifier heard from outside: renders through the loaded bundle at every supported rate and in
// every cabinet mode and voicing.
#include "tests/plugin/PluginHarness.h"
#include "tests/support/Spectrum.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace cobalt::test {
namespace {

/// A dense multitone (log-spaced partials from 60 Hz to 6 kHz, fixed phases, about pink): the same
/// continuous signal at any sample rate, with energy in every third-octave band.
std::vector<float> multitone(double rate, double seconds, double peak) {
    const auto length = static_cast<std::size_t>(seconds * rate);
    std::vector<double> signal(length, 0.0);
    const int partials = 240;
    for (int k = 0; k < partials; ++k) {
        const double frequency = 60.0 * std::pow(100.0, static_cast<double>(k) / (partials - 1));
        const double amplitude = 1.0 / std::sqrt(frequency);
        const double phase = 2.399963 * k * k;  // spread phases keep the crest factor low
        const double step = 6.283185307179586 * frequency / rate;
        for (std::size_t n = 0; n < length; ++n)
            signal[n] += amplitude * std::sin(step * static_cast<double>(n) + phase);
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

TEST(AmplifierRender, LongTermSpectraAgreeAcrossSampleRates) {
    // Designs, stages and cabinet tables all follow the rate, so third-octave levels from 80 Hz to
    // 5 kHz hardly move between 44.1, 48, 88.2 and 96 kHz.
    const std::size_t fftSize = 16384;
    const auto centres = spectrum::thirdOctaveCentres(80.0, 5000.0);
    std::vector<std::vector<double>> levels;
    const double rates[] = {48000.0, 44100.0, 88200.0, 96000.0};
    for (const double rate : rates) {
        const auto out = render(rate, multitone(rate, 6.0, 0.25), 2);
        const std::vector<double> left(out[0].begin(), out[0].end());
        const auto power = spectrum::powerSpectrum(left, fftSize);
        std::vector<double> bands;
        for (const double centre : centres) bands.push_back(spectrum::bandLevelDb(power, rate, fftSize, centre));
        levels.push_back(bands);
    }
    double largest = 0.0;
    for (std::size_t r = 1; r < levels.size(); ++r) {
        for (std::size_t b = 0; b < centres.size(); ++b) {
            SCOPED_TRACE(std::to_string(rates[r]) + " Hz, band " + std::to_string(centres[b]));
            const double difference = std::fabs(levels[r][b] - levels[0][b]);
            largest = std::max(largest, difference);
            EXPECT_LT(difference, 1.5);
        }
    }
    for (std::size_t b = 0; b < centres.size(); ++b) {
        std::printf("%7.0f Hz:", centres[b]);
        for (std::size_t r = 1; r < levels.size(); ++r) std::printf(" %+6.2f", levels[r][b] - levels[0][b]);
        std::printf("\n");
    }
    std::printf("largest third-octave difference against 48 kHz: %.3f dB\n", largest);
    RecordProperty("largest_band_difference_db", std::to_string(largest));
}

TEST(AmplifierRender, EveryCabinetModeAndVoicingStaysFiniteForAMinute) {
    const double rate = 48000.0;
    const auto input = signals::guitarRiff(rate, 60.0, 0.25, 11);  // -12 dBFS peak
    const std::vector<float> riff(input.begin(), input.end());
    for (int channels : {2, 1}) {
        for (int mode = 0; mode < 3; ++mode) {
            for (int voicing = 0; voicing < 4; ++voicing) {
                SCOPED_TRACE("channels " + std::to_string(channels) + ", ToneMode " + std::to_string(mode) +
                             ", VintMod " + std::to_string(voicing));
                const auto out = render(rate, riff, channels, {{"ToneMode", mode}, {"VintMod", voicing}});
                EXPECT_TRUE(allFinite(out));
                double peak = 0.0;
                for (const float sample : out[0]) peak = std::max(peak, std::fabs(static_cast<double>(sample)));
                EXPECT_GT(peak, 1e-3);   // not silent
                EXPECT_LT(peak, 15.85);  // below +24 dBFS
            }
        }
    }
}

}  // namespace
}  // namespace cobalt::test
