// The direct and block convolvers against a naive time-domain convolution of the same impulse
// stretch, their model and rate selection, and what reset and selectImpulses keep.
#include "cabinet/BlockConvolver.h"
#include "cabinet/DirectConvolver.h"
#include "cabinet/ImpulseLibrary.h"

#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr int impulseLength = ImpulseLibrary::impulseLength;
constexpr int blockLatency = 127;

struct Stereo {
    std::vector<double> left, right;
};

Stereo noiseInput(std::size_t length, std::uint32_t seed) {
    return {signals::noise(length, seed, 0.8), signals::noise(length, seed + 77, 0.8)};
}

/// A band's table as the engines use it: scaled by the band's gain.
const double* scaledTable(int model, int band) {
    static std::map<std::pair<int, int>, std::vector<double>> tables;
    auto& table = tables[{model, band}];
    if (table.empty()) {
        const double* raw = ImpulseLibrary::table(model, band);
        for (int i = 0; i < impulseLength; ++i) table.push_back(raw[i] * ImpulseLibrary::bandGain(band));
    }
    return table.data();
}

const double* tableOf(int model, int rate) { return scaledTable(model, *ImpulseLibrary::bandForRate(rate)); }

/// y(t) = sum over the impulse samples first ... first+count-1 of x(t - lag - (i - first)) h(i).
std::vector<double> naiveConvolution(const std::vector<double>& x, const double* h, int first, int count, int lag) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t t = 0; t < x.size(); ++t)
        for (int i = 0; i < count; ++i) {
            const long source = static_cast<long>(t) - lag - i;
            if (source >= 0) y[t] += x[static_cast<std::size_t>(source)] * h[first + i];
        }
    return y;
}

std::vector<double> sum(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] + b[i];
    return out;
}

/// Largest difference between two signals from sample `from` on.
double maxDifference(const std::vector<double>& a, const std::vector<double>& b, std::size_t from = 0) {
    double worst = 0.0;
    for (std::size_t i = from; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

template <typename Engine>
Stereo run(Engine& engine, const Stereo& input, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    Stereo out;
    for (std::size_t i = from; i < std::min(to, input.left.size()); ++i) {
        engine.process(input.left[i], input.right[i]);
        out.left.push_back(engine.leftOutput());
        out.right.push_back(engine.rightOutput());
    }
    return out;
}

/// The cabinet's three ways of combining the engines, as the amp core runs them.
enum class Mode { zeroLatencyCrude, normal, zeroLatencyNormal };

Stereo runMode(Mode mode, int leftModel, int rightModel, int rate, const Stereo& input) {
    DirectConvolver direct(5, 5, 44100, impulseLength, 128, 0);
    BlockConvolver block(5, 5, 44100, impulseLength, 2048, 64, mode == Mode::zeroLatencyNormal ? 128 : 0);
    direct.selectImpulses(leftModel, rightModel, rate);
    block.selectImpulses(leftModel, rightModel, rate);
    Stereo out;
    for (std::size_t i = 0; i < input.left.size(); ++i) {
        double left = 0.0, right = 0.0;
        if (mode != Mode::normal) {
            direct.process(input.left[i], input.right[i]);
            left += direct.leftOutput();
            right += direct.rightOutput();
        }
        if (mode != Mode::zeroLatencyCrude) {
            block.process(input.left[i], input.right[i]);
            left += block.leftOutput();
            right += block.rightOutput();
        }
        out.left.push_back(left);
        out.right.push_back(right);
    }
    return out;
}

TEST(Convolvers, EveryModeMatchesNaiveConvolutionOfItsImpulseStretches) {
    struct Case {
        const char* name;
        Mode mode;
        int leftModel, rightModel, rate;
        // (first impulse sample, count, lag) of up to two stretches
        int first1, count1, lag1;
        int first2, count2, lag2;
    };
    const Case cases[] = {
        {"ZLCrude 44.1k", Mode::zeroLatencyCrude, 5, 36, 44100, 0, 128, 0, 0, 0, 0},
        {"ZLCrude 96k", Mode::zeroLatencyCrude, 40, 0, 96000, 0, 128, 0, 0, 0, 0},
        {"Norm 44.1k", Mode::normal, 5, 36, 44100, 0, 2048, blockLatency, 0, 0, 0},
        {"Norm 88.2k", Mode::normal, 16, 24, 88200, 0, 2048, blockLatency, 0, 0, 0},
        {"ZLNorm 48k", Mode::zeroLatencyNormal, 2, 33, 48000, 0, 128, 0, 128, 2048, blockLatency},
        {"ZLNorm 96k", Mode::zeroLatencyNormal, 36, 5, 96000, 0, 128, 0, 128, 2048, blockLatency},
    };
    const Stereo input = noiseInput(6000, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Stereo out = runMode(c.mode, c.leftModel, c.rightModel, c.rate, input);
        const double* left = tableOf(c.leftModel, c.rate);
        const double* right = tableOf(c.rightModel, c.rate);
        auto expectLeft = naiveConvolution(input.left, left, c.first1, c.count1, c.lag1);
        auto expectRight = naiveConvolution(input.right, right, c.first1, c.count1, c.lag1);
        if (c.count2 > 0) {
            expectLeft = sum(expectLeft, naiveConvolution(input.left, left, c.first2, c.count2, c.lag2));
            expectRight = sum(expectRight, naiveConvolution(input.right, right, c.first2, c.count2, c.lag2));
        }
        EXPECT_LT(maxDifference(out.left, expectLeft), 1e-9);
        EXPECT_LT(maxDifference(out.right, expectRight), 1e-9);
    }
}

TEST(Convolvers, FreshBlockEngineIsExactlySilentForItsLatency) {
    BlockConvolver block(5, 5, 44100, impulseLength, 2048, 64, 0);
    const Stereo out = run(block, noiseInput(400, 9));
    for (int i = 0; i < blockLatency; ++i) ASSERT_EQ(out.left[i], 0.0) << "sample " << i;
    EXPECT_NE(out.left[blockLatency], 0.0);
}

TEST(Convolvers, ChannelsNeverMix) {
    Stereo input = noiseInput(3000, 13);
    input.right.assign(input.right.size(), 0.0);
    DirectConvolver direct(5, 5, 44100, impulseLength, 128, 0);
    BlockConvolver block(5, 5, 44100, impulseLength, 2048, 64, 0);
    BlockConvolver tail(5, 5, 44100, impulseLength, 2048, 64, 128);
    for (const Stereo& out : {run(direct, input), run(block, input), run(tail, input)}) {
        EXPECT_EQ(maxDifference(out.right, std::vector<double>(out.right.size(), 0.0)), 0.0);
        EXPECT_GT(maxDifference(out.left, std::vector<double>(out.left.size(), 0.0)), 0.01);
    }
}

/// Where a block engine's sub-partitions come from: block B, S sub-partitions from impulse sample
/// `first` of tables `length` samples long (zero past their end).
struct BlockGeometry {
    int block = 64;
    int subPartitions = 32;
    int first = 0;
    int length = impulseLength;
};

/// Expected block output when the impulse changes from `before` to `after` at the start of block
/// `switchBlock` of a fresh engine: block m takes sub-partition m mod S, and its samples count from the
/// result of block m+1 on; the result of block m covers input block b with sub-partition k where
/// m = b + 1 + k. The output lags by 2 B - 1.
std::vector<double> partitionedReference(const std::vector<double>& x, const double* before, const double* after,
                                         int switchBlock, const BlockGeometry& g = {}) {
    const int B = g.block, S = g.subPartitions;
    const std::size_t latency = static_cast<std::size_t>(2 * B - 1);
    std::vector<double> y(x.size(), 0.0);
    const int blocks = static_cast<int>(x.size()) / B;
    for (int b = 0; b < blocks; ++b)
        for (int k = 0; k < S; ++k) {
            const int resultBlock = b + 1 + k;
            int taken = switchBlock;  // first block at or after the switch that takes sub-partition k
            while (taken % S != k) ++taken;
            const double* h = resultBlock >= taken + 1 ? after : before;
            for (int l = 0; l < B && g.first + k * B + l < g.length; ++l) {
                const double tap = h[g.first + k * B + l];
                for (int i = 0; i < B; ++i) {
                    const std::size_t t = static_cast<std::size_t>(b * B + i + k * B + l) + latency;
                    if (t < y.size()) y[t] += x[static_cast<std::size_t>(b * B + i)] * tap;
                }
            }
        }
    return y;
}

TEST(Convolvers, BlockEngineTakesNewImpulsesOverPartitionByPartition) {
    const int switchBlock = 45;  // partition offset 13 * 64 at the switch
    const Stereo input = noiseInput(64 * 110, 17);
    BlockConvolver block(3, 20, 44100, impulseLength, 2048, 64, 0);
    Stereo out = run(block, input, 0, 64 * switchBlock);
    block.selectImpulses(36, 8, 44100);
    const Stereo rest = run(block, input, 64 * switchBlock);
    out.left.insert(out.left.end(), rest.left.begin(), rest.left.end());
    out.right.insert(out.right.end(), rest.right.begin(), rest.right.end());

    const auto expectLeft = partitionedReference(input.left, tableOf(3, 44100), tableOf(36, 44100), switchBlock);
    const auto expectRight = partitionedReference(input.right, tableOf(20, 44100), tableOf(8, 44100), switchBlock);
    EXPECT_LT(maxDifference(out.left, expectLeft), 1e-9);
    EXPECT_LT(maxDifference(out.right, expectRight), 1e-9);

    // after 32 blocks plus the latency only the new impulses sound
    const std::size_t settled = static_cast<std::size_t>(64 * (switchBlock + 33) + blockLatency + 2048);
    const auto steady = naiveConvolution(input.left, tableOf(36, 44100), 0, 2048, blockLatency);
    EXPECT_LT(maxDifference(out.left, steady, settled), 1e-9);
}

TEST(Convolvers, EnginesResumeWhereTheyStoppedAfterNotBeingCalled) {
    // A mode switch stops calling an engine; when it is called again its blocks, spectra and output
    // carry on, so it behaves as if the samples in between had never happened.
    const Stereo input = noiseInput(5000, 23);
    const std::size_t pause = 1000;  // mid-block
    BlockConvolver block(7, 7, 48000, impulseLength, 2048, 64, 0);
    DirectConvolver direct(7, 7, 48000, impulseLength, 128, 0);
    Stereo blockOut = run(block, input, 0, pause), directOut = run(direct, input, 0, pause);
    BlockConvolver other(7, 7, 48000, impulseLength, 2048, 64, 128);
    run(other, noiseInput(3000, 29));
    const Stereo blockRest = run(block, input, pause), directRest = run(direct, input, pause);
    blockOut.left.insert(blockOut.left.end(), blockRest.left.begin(), blockRest.left.end());
    directOut.left.insert(directOut.left.end(), directRest.left.begin(), directRest.left.end());
    EXPECT_LT(maxDifference(blockOut.left, naiveConvolution(input.left, tableOf(7, 48000), 0, 2048, blockLatency)),
              1e-9);
    EXPECT_LT(maxDifference(directOut.left, naiveConvolution(input.left, tableOf(7, 48000), 0, 128, 0)), 1e-9);
}

TEST(Convolvers, ResetKeepsHistoryAndTheBlockEngineKeepsItsPosition) {
    const Stereo input = noiseInput(3000, 31);

    // block engine: reset mid-block with the same models changes nothing
    BlockConvolver reference(9, 9, 44100, impulseLength, 2048, 64, 0),
        resetOne(9, 9, 44100, impulseLength, 2048, 64, 0);
    run(reference, input, 0, 1000);
    run(resetOne, input, 0, 1000);
    resetOne.reset(9, 9, 44100);
    EXPECT_EQ(maxDifference(run(reference, input, 1000).left, run(resetOne, input, 1000).left), 0.0);

    // direct engine: reset when the ring is back at 0 changes nothing
    DirectConvolver directReference(9, 9, 44100, impulseLength, 128, 0),
        directReset(9, 9, 44100, impulseLength, 128, 0);
    run(directReference, input, 0, 256);
    run(directReset, input, 0, 256);
    directReset.reset(9, 9, 44100);
    EXPECT_EQ(maxDifference(run(directReference, input, 256).left, run(directReset, input, 256).left), 0.0);

    // elsewhere the ring restarts at 0 but the old input is still in it
    DirectConvolver moved(9, 9, 44100, impulseLength, 128, 0), unmoved(9, 9, 44100, impulseLength, 128, 0);
    run(moved, input, 0, 300);
    run(unmoved, input, 0, 300);
    moved.reset(9, 9, 44100);
    const Stereo silence{std::vector<double>(100, 0.0), std::vector<double>(100, 0.0)};
    const Stereo afterReset = run(moved, silence), withoutReset = run(unmoved, silence);
    EXPECT_GT(maxDifference(afterReset.left, std::vector<double>(100, 0.0)), 1e-3);
    EXPECT_GT(maxDifference(afterReset.left, withoutReset.left), 1e-3);
}

TEST(Convolvers, ClearForgetsEverythingHeardAndMatchesAFreshEngine) {
    // After a clear, the engines answer new input exactly as engines built with the same impulses.
    const Stereo heard = noiseInput(2500, 37);  // ends mid-block
    const Stereo input = noiseInput(3000, 41);
    BlockConvolver block(12, 3, 48000, impulseLength, 2048, 64, 128),
        freshBlock(12, 3, 48000, impulseLength, 2048, 64, 128);
    DirectConvolver direct(12, 3, 48000, impulseLength, 128, 0), freshDirect(12, 3, 48000, impulseLength, 128, 0);
    run(block, heard);
    run(direct, heard);
    block.clear();
    direct.clear();
    const Stereo blockOut = run(block, input), expectedBlock = run(freshBlock, input);
    const Stereo directOut = run(direct, input), expectedDirect = run(freshDirect, input);
    EXPECT_EQ(blockOut.left, expectedBlock.left);
    EXPECT_EQ(blockOut.right, expectedBlock.right);
    EXPECT_EQ(directOut.left, expectedDirect.left);
    EXPECT_EQ(directOut.right, expectedDirect.right);
}

/// The first 128 outputs of a direct engine fed a unit impulse: the coefficients it holds.
Stereo directImpulseResponse(DirectConvolver& engine) {
    Stereo out;
    for (int i = 0; i < 128; ++i) {
        engine.process(i == 0 ? 1.0 : 0.0, i == 0 ? 1.0 : 0.0);
        out.left.push_back(engine.leftOutput());
        out.right.push_back(engine.rightOutput());
    }
    return out;
}

std::vector<double> head(const double* table) { return std::vector<double>(table, table + 128); }

TEST(Convolvers, SelectionClampsModelsAndKeepsTablesAboveNinetySixKilohertz) {
    struct Step {
        const char* name;
        int leftModel, rightModel, rate;
        int expectLeftModel, expectRightModel, expectBand;
    };
    const Step steps[] = {
        {"first and last model at 48k", 0, 40, 48000, 0, 40, 1},
        {"out of range models fall back to BR60", 41, -1, 44100, 5, 5, 0},
        {"192k keeps the bound tables", 12, 13, 192000, 5, 5, 0},
        {"22.05k uses the 44.1k tables", 12, 13, 22050, 12, 13, 0},
        {"48k tables", 12, 13, 48000, 12, 13, 1},
        {"a later rate above 96k still keeps them", 30, 31, 96001, 12, 13, 1},
        {"88.2k", 30, 31, 88200, 30, 31, 2},
        {"96k", 30, 31, 96000, 30, 31, 3},
    };
    DirectConvolver engine(5, 5, 44100, impulseLength, 128, 0);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        engine.reset(step.leftModel, step.rightModel, step.rate);
        const Stereo response = directImpulseResponse(engine);  // 128 samples: the ring is back at 0
        EXPECT_EQ(response.left, head(scaledTable(step.expectLeftModel, step.expectBand)));
        EXPECT_EQ(response.right, head(scaledTable(step.expectRightModel, step.expectBand)));
    }
}

TEST(Convolvers, ConstructionRejectsGeometriesThatDoNotFitTheImpulse) {
    struct Case {
        const char* name;
        int impulse, covered, block, start;
    };
    const Case blockCases[] = {
        {"covered not a power of two", impulseLength, 2000, 64, 0},
        {"block not a power of two", impulseLength, 2048, 48, 0},
        {"block larger than covered", impulseLength, 64, 128, 0},
        {"runs past the impulse", impulseLength, 2048, 64, 256},
        {"impulse longer than a table", impulseLength + 1, 2048, 64, 0},
    };
    for (const auto& c : blockCases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(BlockConvolver(5, 5, 44100, c.impulse, c.covered, c.block, c.start), std::invalid_argument);
    }
    EXPECT_NO_THROW(BlockConvolver(5, 5, 44100, impulseLength, 1024, 32, 1024));
    EXPECT_THROW(DirectConvolver(5, 5, 44100, impulseLength, 128, 2100), std::invalid_argument);
    EXPECT_THROW(DirectConvolver(5, 5, 44100, impulseLength, 0, 0), std::invalid_argument);
}

/// One run of the block engine: its geometry (scale 2 is that of 192 kHz), the band rate of its
/// tables and the frames handed to each processBlock.
struct BlockRunCase {
    int scale;
    int start;
    int rate;
    int frames;
};

TEST(Convolvers, BlockEngineMatchesThePartitionedReferenceInBlocksOfEverySize) {
    // The host block sizes of the render tests, at each geometry, across a change of impulses that
    // falls inside a transform's stretch (block 45).
    const BlockRunCase cases[] = {
        {1, 0, 48000, 1},   {1, 0, 48000, 64},   {1, 0, 48000, 256},   {1, 0, 48000, 511},   {1, 0, 48000, 4096},
        {1, 128, 44100, 1}, {1, 128, 44100, 64}, {1, 128, 44100, 511}, {2, 0, 96000, 1},     {2, 0, 96000, 64},
        {2, 0, 96000, 256}, {2, 0, 96000, 511},  {2, 0, 96000, 4096},  {2, 256, 96000, 256}, {2, 256, 96000, 4096},
    };
    const int switchBlock = 45;
    for (const BlockRunCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", start " << c.start << ", rate " << c.rate
                                        << ", frames " << c.frames);
        const int block = 64 * c.scale;
        const Stereo input = noiseInput(static_cast<std::size_t>(block) * 100, 41);
        BlockConvolver engine(3, 20, c.rate, impulseLength, 2048, 64, c.start / c.scale, 2);
        ASSERT_TRUE(engine.setScale(c.scale));
        engine.selectImpulses(3, 20, c.rate);
        Stereo out = input;
        const int total = static_cast<int>(input.left.size());
        const int switchAt = block * switchBlock;
        for (int done = 0; done < total;) {
            if (done == switchAt) engine.selectImpulses(36, 8, c.rate);
            const int frames = std::min({c.frames, total - done, done < switchAt ? switchAt - done : total});
            engine.processBlock(out.left.data() + done, out.right.data() + done, frames);
            done += frames;
        }
        const BlockGeometry geometry{block, 32, c.start, impulseLength};
        const auto expectLeft =
            partitionedReference(input.left, tableOf(3, c.rate), tableOf(36, c.rate), switchBlock, geometry);
        const auto expectRight =
            partitionedReference(input.right, tableOf(20, c.rate), tableOf(8, c.rate), switchBlock, geometry);
        EXPECT_LT(maxDifference(out.left, expectLeft), 1e-9);
        EXPECT_LT(maxDifference(out.right, expectRight), 1e-9);
    }
}

TEST(Convolvers, OtherBlockGeometriesAlsoMatchNaiveConvolution) {
    // block 32 covering 1024 samples from sample 1024: latency 2 * 32 - 1
    BlockConvolver block(11, 26, 44100, impulseLength, 1024, 32, 1024);
    const Stereo input = noiseInput(4000, 37);
    const Stereo out = run(block, input);
    EXPECT_LT(maxDifference(out.left, naiveConvolution(input.left, tableOf(11, 44100), 1024, 1024, 63)), 1e-9);
    EXPECT_LT(maxDifference(out.right, naiveConvolution(input.right, tableOf(26, 44100), 1024, 1024, 63)), 1e-9);
}

}  // namespace
