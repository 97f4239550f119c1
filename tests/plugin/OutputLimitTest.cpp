// The output's soft ceiling through the loaded bundle: with the amplifier driven far past full scale
// no sample passes the chosen ceiling, and every sample the unlimited render keeps below the knee is
// the same to the bit.
#include "tests/plugin/PluginHarness.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cobalt::test {
namespace {

constexpr double rate = 48000.0;
constexpr int32 block = 256;

/// Both output channels of a riff rendered with settings by title (list entries by index).
std::vector<std::vector<float>> render(const std::vector<std::pair<std::string, double>>& settings) {
    const std::vector<double> riff = signals::guitarRiff(rate, 1.5, 0.5);
    std::vector<float> input(riff.begin(), riff.end());
    LoadedPlugin plugin;
    SessionConfig config;
    config.sampleRate = rate;
    config.maxBlockSize = block;
    ProcessingSession session(plugin.instance, config);
    for (const auto& [title, plain] : settings) {
        const ParamID id = plugin.instance.parameterByTitle(title);
        const double normalized = plugin.controller()->plainParamToNormalized(id, plain);
        plugin.controller()->setParamNormalized(id, normalized);
        session.nextChanges().add(id, 0, normalized);
    }
    return session.render({input, input}, block);
}

TEST(OutputLimit, HoldsTheCeilingAndLeavesSamplesBelowTheKneeAlone) {
    // Volume, trims and gains at their tops: tens of dB over full scale without a limit.
    const std::vector<std::pair<std::string, double>> loud = {{"Volume", 2.0}, {"VolumeR", 2.0}, {"Trim", 4.0},
                                                              {"TrimR", 4.0},  {"Gain", 1.0},    {"GainR", 1.0}};
    auto with = [&](double entry) {
        auto settings = loud;
        settings.emplace_back("Output Limit", entry);
        return render(settings);
    };
    const auto unlimited = with(2.0);
    float loudest = 0.0f;
    for (const auto& channel : unlimited)
        for (float s : channel) loudest = std::max(loudest, std::fabs(s));
    ASSERT_GT(loudest, 4.0f) << "the settings must drive the output past both ceilings";

    struct Row {
        const char* name;
        double entry;
        float knee, ceiling;
    };
    const Row rows[] = {{"+6 dBFS", 0.0, 1.0f, 1.99526231f}, {"0 dBFS", 1.0, 0.501187234f, 1.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto limited = with(row.entry);
        ASSERT_EQ(limited.size(), unlimited.size());
        std::size_t untouched = 0, bent = 0;
        for (std::size_t c = 0; c < limited.size(); ++c)
            for (std::size_t n = 0; n < limited[c].size(); ++n) {
                const float before = unlimited[c][n], after = limited[c][n];
                ASSERT_TRUE(std::isfinite(after));
                ASSERT_LE(std::fabs(after), row.ceiling) << "channel " << c << " frame " << n;
                if (std::fabs(before) <= row.knee) {
                    ASSERT_EQ(std::memcmp(&before, &after, sizeof after), 0) << "channel " << c << " frame " << n;
                    ++untouched;
                } else {
                    ASSERT_GT(std::fabs(after), row.knee);
                    ASSERT_EQ(std::signbit(after), std::signbit(before));
                    ++bent;
                }
            }
        EXPECT_GT(untouched, 0u);
        EXPECT_GT(bent, 0u);
    }
}

}  // namespace
}  // namespace cobalt::test
