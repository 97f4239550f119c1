// The core's block driver against the frame driver: the same settings and input through the base's
// frame driver (processFrame frame by frame) and through the core's own processBuffer give the same
// output bit for bit, for every way the two sides' switches can differ, every bus format and block
// size, and across switch changes between blocks.
#include "tests/core/CoreRig.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using namespace controlID;
using Settings = std::vector<std::pair<std::uint32_t, double>>;

/// A riff with the samples the input conditioning must catch: NaN, infinities, tiny and wild values.
std::vector<float> riffWithOddSamples(std::uint32_t seed) {
    // Both rigs in a test read this one vector, so whatever the seed gives, the frame driver and
    // the block driver are fed the very same samples.
    auto samples = toFloat(signals::guitarRiff(48000.0, 0.15, 0.5, seed));
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         1e-13f,
                         -1e-13f,
                         1e30f,
                         -5e3f};
    // The odd samples sit at 500, 1497, 2494 and on up to 6482, so the riff must hold at least
    // 6483 samples. Steps of 997 land them at scattered offsets inside blocks, e.g. 500 % 64 = 52
    // and 1497 % 64 = 25.
    for (std::size_t i = 0; i < std::size(odd); ++i) samples[500 + 997 * i] = odd[i];
    return samples;
}

// A named set of control values, applied on top of the defaults to both rigs in the order listed.
struct Row {
    const char* name;
    Settings settings;
};

// Each row runs under 3 format pairs and 4 block sizes, so the 14 rows make 168 comparisons.
const Row rows[] = {
    {"defaults", {}},
    {"ZLCrude", {{m_uToneMode, 0}}},
    {"ZLNorm, dirt and trims", {{m_uToneMode, 2}, {m_dDirtyKnob, 0.6}, {m_dTrim, 2.5}, {m_dTrimR, 0.4}}},
    {"cabinet off", {{m_uCabsONOFF, 0}}},
    {"every section on in both sides",
     {{m_uLS1GCondOFFON, 1},
      {m_uLS2GCondOFFON, 1},
      {m_uPAGCondOFFON, 1},
      {m_uLS1GCondOFFONR, 1},
      {m_uLS2GCondOFFONR, 1},
      {m_uPAGCondOFFONR, 1},
      {m_uLS1GCLPFPreOFFON, 1},
      {m_uLS2GCLPFPreOFFONR, 0},
      {m_uOutFOFFON, 1},
      {m_uOutFCutOffOn, 1},
      {m_uOutFCutOffOnR, 1},
      {m_dLS1Push, 4},
      {m_dLS2PushR, 6}}},
    {"sides differ in every switch",
     {{m_uLS1GCondOFFON, 1},
      {m_uLS2GCondOFFONR, 1},
      {m_uPAGCondOFFON, 1},
      {m_uOutFOFFON, 1},
      {m_uOutFCutOffOnR, 1},
      {m_uVintMod, 1},
      {m_dLS1Push, 8},
      {m_dLS2PushR, 8}}},
    {"pre-filters placed apart, modern and vintage",
     {{m_uLS1GCondOFFON, 1},
      {m_uLS1GCondOFFONR, 1},
      {m_uLS2GCondOFFON, 1},
      {m_uLS2GCondOFFONR, 1},
      {m_uLS1GCLPFPreOFFON, 0},
      {m_uLS1GCLPFPreOFFONR, 1},
      {m_uLS2GCLPFPreOFFON, 1},
      {m_uLS2GCLPFPreOFFONR, 0},
      {m_uVintMod, 2},
      {m_uPAGCondOFFONR, 1}}},
    {"both modern, power stage off with its grid conduction on",
     {{m_uVintMod, 3}, {m_uPAOFFON, 0}, {m_uPAGCondOFFON, 1}, {m_uPAGCondOFFONR, 1}, {m_uGuitarType, 1}}},
    {"routing swapped, mono output", {{m_uInputChannel, 3}, {m_uOutputChannel, 1}, {m_dVolumeR, 2.0}}},
    {"gate closing between notes, tuner listening", {{m_uGate, 1}, {m_dGateThreshold, -20}, {m_uTuner, 1}}},
    {"tuner muting the output", {{m_uTuner, 1}, {m_uTunerMute, 1}}},
    {"oversampled 2x, sides differing",
     {{m_uOversampling, 1}, {m_uLS1GCondOFFON, 1}, {m_uOutFOFFON, 1}, {m_dLS1Push, 4}}},
    {"oversampled 4x, gate and tuner", {{m_uOversampling, 2}, {m_uGate, 1}, {m_dGateThreshold, -20}, {m_uTuner, 1}}},
    {"oversampled 8x, high drive", {{m_uOversampling, 3}, {m_dGain, 1}, {m_dLS2Push, 8}, {m_uVintMod, 2}}},
};

// The bus formats of one run; the test pairs a mono input with either output, and a stereo input
// only with a stereo output.
struct Format {
    ChannelFormat input, output;
};

TEST(PluginCoreBlockDriver, GivesTheFrameDriversOutputBitForBit) {
    const auto left = riffWithOddSamples(3);
    const auto right = riffWithOddSamples(4);
    // Block sizes 1, 511 and 4096 reach a single frame, a size that is not a multiple of 64, and
    // long buffers.
    for (const Row& row : rows)
        for (const Format format :
             {Format{channelFormat::stereo, channelFormat::stereo}, Format{channelFormat::mono, channelFormat::stereo},
              Format{channelFormat::mono, channelFormat::mono}})
            for (std::uint32_t block : {1u, 64u, 511u, 4096u}) {
                // Names the row, formats and block size in any failure, since the nested loops
                // give no other sign of which case broke.
                SCOPED_TRACE(testing::Message() << row.name << ", formats " << format.input << "->" << format.output
                                                << ", block " << block);
                // Fresh rigs for each case, so no filter or switch state carries over from the
                // case before.
                CoreRig frames, blocks;
                // Only this rig goes through the base's processFrame loop; the other uses the
                // core's own processBuffer.
                frames.frameByFrame = true;
                for (const auto& [id, value] : row.settings) {
                    frames.set(id, value);
                    blocks.set(id, value);
                }
                const StereoOutput expected = frames.run(left, right, format.input, format.output, block);
                const StereoOutput out = blocks.run(left, right, format.input, format.output, block);
                // Vector equality compares every float exactly, and a NaN never equals itself, so
                // the NaN in the input must not reach either output even when both drivers agree.
                ASSERT_EQ(out.left, expected.left);
                ASSERT_EQ(out.right, expected.right);
            }
}

// One pair of rigs lives through every step, so each run starts from the state the previous step
// left behind.
TEST(PluginCoreBlockDriver, StaysWithTheFrameDriverWhenSwitchesChangeBetweenBlocks) {
    // Each step switches sections on or off on one side; frozen states must resume where they left off.
    const Settings steps[] = {
        {{m_uLS1GCondOFFON, 1}},
        {{m_uLS1GCondOFFONR, 1}, {m_uOutFOFFON, 1}},
        {{m_uVintMod, 1}, {m_uPAGCondOFFONR, 1}},
        {{m_uLS1GCondOFFON, 0}, {m_uOutFCutOffOn, 1}, {m_uToneMode, 2}},
        {{m_uVintMod, 3}, {m_uLS2GCondOFFON, 1}, {m_uLS2GCondOFFONR, 1}},
        {{m_uPAOFFON, 0}, {m_uOutFOFFON, 0}, {m_uToneMode, 0}},
        {{m_uPAOFFON, 1}, {m_uOutFOFFON, 1}, {m_uLS1GCondOFFON, 1}, {m_uCabsONOFF, 0}},
        {{m_uOversampling, 2}, {m_uCabsONOFF, 1}},
        {{m_uOversampling, 3}, {m_uVintMod, 1}},
        {{m_uOversampling, 0}},
    };
    const auto input = riffWithOddSamples(9);
    CoreRig frames, blocks;
    frames.frameByFrame = true;
    for (const Settings& step : steps) {
        // The pointer difference is the step's index, which labels any failure.
        SCOPED_TRACE(&step - steps);
        for (const auto& [id, value] : step) {
            frames.set(id, value);
            blocks.set(id, value);
        }
        // Blocks of 100 frames keep the block boundaries away from powers of two.
        const StereoOutput expected = frames.run(input, input, channelFormat::stereo, channelFormat::stereo, 100);
        const StereoOutput out = blocks.run(input, input, channelFormat::stereo, channelFormat::stereo, 100);
        ASSERT_EQ(out.left, expected.left);
        ASSERT_EQ(out.right, expected.right);
    }
}

TEST(PluginCoreBlockDriver, LeavesTheCallersFloatingPointModeAsItWas) {
    // The block runs with denormals flushed; a host thread in the default mode gets its mode back.
    const unsigned callerMode = _mm_getcsr() & ~0x8040u;
    // The mask 0x8040 clears the flush-to-zero and denormals-are-zero bits of the MXCSR register,
    // so the caller starts in the default mode.
    _mm_setcsr(callerMode);
    CoreRig rig;
    auto input = toFloat(signals::guitarRiff(48000.0, 0.2, 0.8, 7));
    // The zero tail, three times the riff's length, lets the output decay toward tiny values,
    // where the flushing mode matters.
    input.resize(input.size() * 4, 0.0f);
    rig.run(input, input, channelFormat::stereo, channelFormat::stereo, 256);
    // Exceptions raised while processing set these bits and they stay set, so they are masked out
    // of the comparison.
    constexpr unsigned exceptionFlags = 0x3f;  // sticky status bits, not part of the mode
    EXPECT_EQ(_mm_getcsr() & ~exceptionFlags, callerMode & ~exceptionFlags);
}

}  // namespace
