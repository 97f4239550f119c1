// The engines against what the format's reference renders from the example models: after one
// best-fit gain the residual stays 90 dB below the reference's peak. Also: block sizes do not
// change the output, and reset returns to the state a fresh engine starts from.
#include "capture/CaptureEngine.h"
#include "capture/CaptureKernels.h"
#include "capture/ModelReader.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

// A macro naming the folder that holds the example .nam models and the expected/ renders.
const std::string models = COBALT_CAPTURE_MODELS;

using soundfiles::readMono;
using soundfiles::residualDb;

// A failed read is a non-fatal failure here, and the pointer is returned as the result holds it;
// each caller stops with ASSERT_TRUE.
std::shared_ptr<const capture::ModelSpec> load(const std::string& name) {
    const capture::ModelReadResult result = capture::readModelFile(models + "/" + name + ".nam");
    EXPECT_TRUE(result) << result.error;
    return result.model;
}

/// Plays `input` in calls of the lengths `blocks` gives in turn.
std::vector<float> render(capture::CaptureEngine& engine, const std::vector<float>& input,
                          const std::vector<int>& blocks) {
    // Each call writes at the same offsets it reads, so the output has the input's length whatever
    // the split.
    std::vector<float> output(input.size());
    std::size_t turn = 0;
    for (std::size_t at = 0; at < input.size();) {
        // Block lengths cycle through the list, and the last call is cut to what remains: 6000
        // samples in blocks of 4096 make one call of 4096 and one of 1904.
        const auto block = static_cast<std::size_t>(blocks[turn++ % blocks.size()]);
        const int n = static_cast<int>(std::min(block, input.size() - at));
        engine.process(input.data() + at, output.data() + at, n);
        at += static_cast<std::size_t>(n);
    }
    return output;
}

std::vector<float> render(capture::CaptureEngine& engine, const std::vector<float>& input, int block) {
    return render(engine, input, std::vector<int>{block});
}

// Model file, the size passed to makeEngine, and the name of the expected render.
struct ReferenceCase {
    const char* model;
    double size;
    const char* expected;
};

// A2 appears twice; at size 0.3 it has its own reference render.
const ReferenceCase referenceCases[] = {
    {"wavenet", 1.0, "wavenet"},
    {"wavenet_a1_standard", 1.0, "wavenet_a1_standard"},
    {"A2", 1.0, "A2"},
    {"A2", 0.3, "A2_size0.3"},
    {"wavenet_condition_dsp", 1.0, "wavenet_condition_dsp"},
    {"lstm", 1.0, "lstm"},
    {"slimmable_container", 1.0, "slimmable_container"},
};

TEST(CaptureEngine, EveryExampleModelPlaysItsReferenceWithin90Db) {
    const std::vector<float> input = readMono(models + "/expected/input.wav");
    ASSERT_FALSE(input.empty());
    for (const ReferenceCase& row : referenceCases) {
        SCOPED_TRACE(std::string(row.model) + " at size " + std::to_string(row.size));
        const auto model = load(row.model);
        ASSERT_TRUE(model);
        const auto engine = capture::makeEngine(*model, row.size);
        ASSERT_TRUE(engine);
        const std::vector<float> reference = readMono(models + "/expected/" + row.expected + ".wav");
        ASSERT_EQ(reference.size(), input.size());
        EXPECT_LT(residualDb(render(*engine, input, 256), reference), -90.0);
    }
}

/// The feature model (FiLM at every site, gating and blending, groups, a conditioning network) is
/// not yet exact: this bounds what is left (its residual is also shown by the bundle's test).
TEST(CaptureEngine, TheFeatureModelPlaysItsReferenceWithin40Db) {
    const std::vector<float> input = readMono(models + "/expected/input.wav");
    ASSERT_FALSE(input.empty());
    const auto model = load("wavenet_a2_max");
    ASSERT_TRUE(model);
    const auto engine = capture::makeEngine(*model, 1.0);
    ASSERT_TRUE(engine);
    const std::vector<float> reference = readMono(models + "/expected/wavenet_a2_max.wav");
    ASSERT_EQ(reference.size(), input.size());
    const double residual = residualDb(render(*engine, input, 256), reference);
    // Prints the residual so its value shows in the log even when the bound holds.
    std::cout << "[ RESIDUAL ] wavenet_a2_max: " << residual << " dB of peak\n";
    EXPECT_LT(residual, -40.0);
}

/// The baseline instruction set differs from the wide one only in rounding: every example model
/// renders alike on both (90 dB below the peak, as against the reference).
TEST(CaptureEngine, TheBaselinePathAgreesWithTheWidePath) {
    // Without AVX2 both engines would run the same code, and the comparison would prove nothing.
    if (detectedSimdLevel() != SimdLevel::avx2) GTEST_SKIP() << "this processor runs the baseline only";
    const std::vector<float> input = readMono(models + "/expected/input.wav");
    ASSERT_FALSE(input.empty());
    int differing = 0;
    for (const ReferenceCase& row : referenceCases) {
        SCOPED_TRACE(std::string(row.model) + " at size " + std::to_string(row.size));
        const auto model = load(row.model);
        ASSERT_TRUE(model);
        const auto wide = capture::makeEngine(*model, row.size);
        // The override is set only while the baseline engine is made, and both engines render
        // after it is cleared. So an engine keeps the level it was made with, which the count
        // below confirms.
        capture::overrideCaptureSimdLevel(SimdLevel::baseline);
        const auto baseline = capture::makeEngine(*model, row.size);
        capture::clearCaptureSimdOverride();
        const std::vector<float> wideOutput = render(*wide, input, 256);
        const std::vector<float> baselineOutput = render(*baseline, input, 256);
        // Counts models whose two outputs are not bit-identical. If none differ, the override
        // never reached the engines.
        differing += wideOutput != baselineOutput;
        EXPECT_LT(residualDb(baselineOutput, wideOutput), -90.0);
    }
    EXPECT_GT(differing, 0) << "the override did not reach the engines";
}

/// The wide path packs an LSTM's hidden units in blocks of eight: sizes either side of a block, and
/// stacked layers, play as on the baseline path.
TEST(CaptureEngine, LstmOfAnySizeAgreesOnBothPaths) {
    if (detectedSimdLevel() != SimdLevel::avx2) GTEST_SKIP() << "this processor runs the baseline only";
    // Hidden sizes 1, 8, 11 and 17 lie below, on and on either side of blocks of eight; 11 and 17
    // also stack 2 and 3 layers.
    const struct { int hidden, layers; } rows[] = {{1, 1}, {8, 1}, {11, 2}, {17, 3}};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-0.4f, 0.4f);
    std::vector<float> input(3000);
    for (std::size_t t = 0; t < input.size(); ++t) input[t] = 0.5f * std::sin(0.03f * static_cast<float>(t));
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.hidden << " hidden, " << row.layers << " layers");
        const int H = row.hidden;
        // Weight count: H + 1, plus 4 H (inputs + H + 1) + 2 H for each layer. The first layer has
        // 1 input and later layers take H. For 8 hidden units in one layer this is 9 + 320 + 16 =
        // 345.
        int count = H + 1;
        for (int layer = 0, inputs = 1; layer < row.layers; ++layer, inputs = H)
            count += 4 * H * (inputs + H + 1) + 2 * H;
        std::string text = R"({"version":"0.5.0","architecture":"LSTM","config":{"input_size":1,"hidden_size":)" +
                           std::to_string(H) + R"(,"num_layers":)" + std::to_string(row.layers) + R"(},"weights":[)";
        // Random weights in ±0.4 from a fixed seed, written as a JSON array, so the models are the
        // same on every run.
        for (int i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(value(random));
        text += "]}";
        const auto result = capture::parseModel(text.data(), text.size());
        ASSERT_TRUE(result) << result.error;
        const auto wide = capture::makeEngine(*result.model);
        capture::overrideCaptureSimdLevel(SimdLevel::baseline);
        const auto baseline = capture::makeEngine(*result.model);
        capture::clearCaptureSimdOverride();
        const std::vector<float> wideOutput = render(*wide, input, 256);
        EXPECT_LT(residualDb(wideOutput, render(*baseline, input, 256)), -90.0);
    }
}

/// Hosts split their blocks where automation changes: however the stream is cut, every sample comes
/// out the same, on both instruction sets.
TEST(CaptureEngine, BlockSizesAndResetDoNotChangeTheOutput) {
    const std::vector<float> full = readMono(models + "/expected/input.wav");
    ASSERT_FALSE(full.empty());
    // The first 6000 samples keep the test short while the splits still cut it into many calls.
    const std::vector<float> input(full.begin(), full.begin() + 6000);
    const std::vector<int> splits[] = {{1}, {64}, {511}, {4096}, {7}, {139}, {1, 7, 2, 255, 3, 17, 64, 5, 300, 9}};
    // Without AVX2, detectedSimdLevel gives the baseline, so the baseline simply runs twice.
    for (SimdLevel level : {SimdLevel::baseline, detectedSimdLevel()}) {
        SCOPED_TRACE(level == SimdLevel::avx2 ? "avx2" : "baseline");
        capture::overrideCaptureSimdLevel(level);
        for (const char* name :
             {"wavenet", "lstm", "wavenet_condition_dsp", "A2", "wavenet_a1_standard", "wavenet_a2_max"}) {
            SCOPED_TRACE(name);
            const auto model = load(name);
            ASSERT_TRUE(model);
            // One engine per model renders in blocks of 256 first. Reset must clear the state that
            // render left, or every later split would start from it and differ.
            const auto engine = capture::makeEngine(*model);
            const std::vector<float> byBlocksOf256 = render(*engine, input, 256);
            for (const std::vector<int>& blocks : splits) {
                SCOPED_TRACE(testing::Message() << "calls of " << testing::PrintToString(blocks));
                engine->reset();
                // Exact equality, not a tolerance: cutting the stream differently must not change
                // even the rounding.
                EXPECT_EQ(render(*engine, input, blocks), byBlocksOf256);
            }
        }
        capture::clearCaptureSimdOverride();
    }
}

TEST(CaptureEngine, SilenceGivesTheSteadyStateFromTheFirstSample) {
    for (const char* name : {"wavenet", "lstm", "wavenet_a1_standard", "wavenet_condition_dsp"}) {
        SCOPED_TRACE(name);
        const auto model = load(name);
        ASSERT_TRUE(model);
        const auto engine = capture::makeEngine(*model);
        const std::vector<float> silence(3000, 0.0f);
        const std::vector<float> output = render(*engine, silence, 256);
        // Every sample equals the first, so for zero input the engine starts in its steady state
        // with no warm-up transient.
        for (float y : output) ASSERT_EQ(y, output.front());
    }
}

TEST(CaptureEngine, TheContainerPicksItsSubmodelBySize) {
    const auto model = load("slimmable_container");
    ASSERT_TRUE(model);
    // Sizes 0 and 0.33 pick the 70-weight LSTM, 0.5 and 0.66 the 131-weight WaveNet, and 0.9 and
    // 1.0 the 842-weight one.
    const struct {
        double size;
        capture::Architecture architecture;
        std::size_t weights;
    } rows[] = {{0.0, capture::Architecture::lstm, 70},     {0.33, capture::Architecture::lstm, 70},
                {0.5, capture::Architecture::waveNet, 131}, {0.66, capture::Architecture::waveNet, 131},
                {0.9, capture::Architecture::waveNet, 842}, {1.0, capture::Architecture::waveNet, 842}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        const capture::ModelSpec& picked = capture::pickSubmodel(*model, row.size);
        EXPECT_EQ(picked.architecture, row.architecture);
        EXPECT_EQ(picked.weights.size(), row.weights);
    }
}

/// A causal FIR with bias, against the sum written out.
TEST(CaptureEngine, LinearModelIsItsFilter) {
    // Receptive field 3 with bias: three taps, oldest first, then the bias 0.125.
    const std::string text = R"({"version":"0.5.0","architecture":"Linear","config":{"receptive_field":3,"bias":true},)"
                             R"("weights":[0.5,-0.25,2.0,0.125]})";
    const auto result = capture::parseModel(text.data(), text.size());
    ASSERT_TRUE(result) << result.error;
    const auto engine = capture::makeEngine(*result.model);
    const std::vector<float> input = {1.0f, 0.0f, -2.0f, 3.0f, 0.5f};
    std::vector<float> output(input.size());
    engine->process(input.data(), output.data(), static_cast<int>(input.size()));
    // The newest sample meets the last tap: y[t] = 2 x[t] - 0.25 x[t-1] + 0.5 x[t-2] + 0.125.
    for (std::size_t t = 0; t < input.size(); ++t) {
        // Samples before the start count as zero. At t = 2 this gives 2·(-2) - 0.25·0 + 0.5·1 +
        // 0.125 = -3.375.
        const float x1 = t >= 1 ? input[t - 1] : 0.0f, x2 = t >= 2 ? input[t - 2] : 0.0f;
        EXPECT_FLOAT_EQ(output[t], 2.0f * input[t] - 0.25f * x1 + 0.5f * x2 + 0.125f) << t;
    }
}

/// One channel, one block of kernel 2 at dilation 2, ReLU, then the head: small enough to write out.
TEST(CaptureEngine, ConvNetModelIsItsBlocksAndHead) {
    // Weights in order: 0.5 on x[t-2], 1.0 on x[t], the block's bias -0.25, then the head's weight
    // 3.0 and bias 0.1.
    const std::string text = R"({"version":"0.5.0","architecture":"ConvNet","config":{"channels":1,"dilations":[2],)"
                             R"("batchnorm":false,"activation":"ReLU"},"weights":[0.5,1.0,-0.25,3.0,0.1]})";
    const auto result = capture::parseModel(text.data(), text.size());
    ASSERT_TRUE(result) << result.error;
    const auto engine = capture::makeEngine(*result.model);
    const std::vector<float> input = {1.0f, -1.0f, 0.5f, 2.0f, -3.0f};
    std::vector<float> output(input.size());
    engine->process(input.data(), output.data(), static_cast<int>(input.size()));
    for (std::size_t t = 0; t < input.size(); ++t) {
        const float past = t >= 2 ? input[t - 2] : 0.0f;
        // At t = 3: 0.5·(-1) + 2 - 0.25 = 1.25, so the output is 3.85. At t = 4, ReLU clips -3 to
        // 0 and the output is 0.1.
        const float block = std::max(0.0f, 0.5f * past + 1.0f * input[t] - 0.25f);
        EXPECT_FLOAT_EQ(output[t], 3.0f * block + 0.1f) << t;
    }
}

}  // namespace
