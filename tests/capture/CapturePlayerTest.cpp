// A capture made ready to play: levelled from the loudness its file states (not at all without
// one), and unharmed by samples no signal has (NaN, infinities, wild values) at any rate.
#include "capture/CapturePlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const std::string models = COBALT_CAPTURE_MODELS;

std::shared_ptr<const capture::LoadedCapture> load(const std::string& name) {
    const capture::CaptureLoad loaded = capture::loadCaptureFile(models + "/" + name + ".nam");
    EXPECT_TRUE(loaded.capture) << loaded.error;
    return loaded.capture;
}

TEST(CapturePlayer, ItIsLevelledFromTheStatedLoudness) {
    struct Row {
        const char* model;
        double loudnessDb;  // as the file states it; NaN: none
    };
    const Row rows[] = {{"lstm", -37.8406867980957}, {"A2", -26.383899688720703}, {"wavenet_a1_standard", NAN}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        const capture::CapturePlayer player(load(row.model), 48000, 256);
        const double expected =
            std::isnan(row.loudnessDb)
                ? 1.0
                : std::pow(10.0, (capture::CapturePlayer::builtInLoudnessDb - row.loudnessDb) / 20.0);
        EXPECT_NEAR(player.levellingGain(), expected, 1e-12 * expected);
    }
}

TEST(CapturePlayer, SamplesNoSignalHasLeaveTheOutputFinite) {
    for (const char* model : {"lstm", "wavenet", "A2"}) {
        for (const int rate : {48000, 44100}) {
            SCOPED_TRACE(std::string(model) + " at " + std::to_string(rate));
            capture::CapturePlayer player(load(model), rate, 256);
            std::vector<double> input(256, 0.1), output(256);
            input[3] = std::numeric_limits<double>::quiet_NaN();
            input[50] = std::numeric_limits<double>::infinity();
            input[51] = -std::numeric_limits<double>::infinity();
            input[100] = 1e30;
            for (int block = 0; block < 8; ++block) {
                player.process(input.data(), output.data(), 256, 1.0, 1.0, 1.0);
                for (const double y : output) ASSERT_TRUE(std::isfinite(y));
                std::fill(input.begin(), input.end(), 0.2);
            }
        }
    }
}

}  // namespace
