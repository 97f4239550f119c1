// The rate bridge around a model that passes its input through: a tone below the lower rate's
// Nyquist frequency comes back as itself, exactly latency() host samples late; at equal rates the
// bridge is the identity with no delay; and how the host splits its blocks changes nothing.
#include "capture/RateBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

/// `input` through the bridge in blocks cycling through `blocks`, the model passing samples through.
std::vector<float> roundTrip(capture::RateBridge& bridge, const std::vector<float>& input,
                             const std::vector<int>& blocks) {
    std::vector<float> output(input.size()), model(static_cast<std::size_t>(bridge.maxModelFrames()));
    std::size_t at = 0;
    for (std::size_t k = 0; at < input.size(); ++k) {
        const int n = static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(blocks[k % blocks.size()]), input.size() - at));
        const int made = bridge.toModel(input.data() + at, n, model.data());
        EXPECT_LE(made, bridge.maxModelFrames());
        bridge.fromModel(model.data(), made, output.data() + at, n);
        at += static_cast<std::size_t>(n);
    }
    return output;
}

std::vector<float> tone(double hz, int rate, double seconds) {
    std::vector<float> x(static_cast<std::size_t>(seconds * rate));
    for (std::size_t t = 0; t < x.size(); ++t)
        x[t] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * static_cast<double>(t) / rate));
    return x;
}

TEST(RateBridge, AToneComesBackAsItselfExactlyTheLatencyLate) {
    struct Row {
        int hostRate, modelRate;
        double toneHz;
        int latency;  // 2 · 16 zero crossings of a kernel cut at 0.45 of the lower rate, in host samples
    };
    const Row rows[] = {{44100, 48000, 1000.0, 36},    {96000, 48000, 3000.0, 72}, {8000, 48000, 500.0, 36},
                        {384000, 48000, 9000.0, 285},  {22050, 44100, 2000.0, 36}, {48000, 44100, 15000.0, 39},
                        {176400, 48000, 12000.0, 131}, {44101, 48000, 1000.0, 36}};  // the last: no repeat
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.hostRate) + " Hz host, " + std::to_string(row.modelRate) + " Hz model");
        capture::RateBridge bridge(row.hostRate, row.modelRate, 512);
        EXPECT_FALSE(bridge.passesThrough());
        EXPECT_EQ(bridge.latency(), row.latency);
        const std::vector<float> input = tone(row.toneHz, row.hostRate, 0.25);
        const std::vector<float> output = roundTrip(bridge, input, {512});
        double worst = 0.0;
        const auto delay = static_cast<std::size_t>(bridge.latency());
        for (std::size_t t = delay + 2 * delay; t < input.size(); ++t)
            worst = std::max(worst, std::fabs(static_cast<double>(output[t]) - input[t - delay]));
        EXPECT_LT(worst, 0.5 * 1e-3);  // 60 dB below the tone
    }
}

TEST(RateBridge, AtTheModelsRateItPassesSamplesThroughUndelayed) {
    capture::RateBridge bridge(48000, 48000, 256);
    EXPECT_TRUE(bridge.passesThrough());
    EXPECT_EQ(bridge.latency(), 0);
    const std::vector<float> input = tone(440.0, 48000, 0.05);
    EXPECT_EQ(roundTrip(bridge, input, {256, 3}), input);
}

TEST(RateBridge, HowTheHostSplitsItsBlocksChangesNothing) {
    for (const int hostRate : {44100, 96000, 11025, 44101}) {
        SCOPED_TRACE(hostRate);
        const std::vector<float> input = tone(700.0, hostRate, 0.1);
        capture::RateBridge whole(hostRate, 48000, 512), split(hostRate, 48000, 512);
        EXPECT_EQ(roundTrip(whole, input, {512}), roundTrip(split, input, {1, 7, 300, 512, 64}));
        // and after a reset it starts over as new
        whole.reset();
        capture::RateBridge fresh(hostRate, 48000, 512);
        EXPECT_EQ(roundTrip(whole, input, {512}), roundTrip(fresh, input, {512}));
    }
}

}  // namespace
