// The frame driver: host blocks become single frames, in order, with the transport advancing.
#include "shell/PluginBase.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/// A base whose core records what the driver hands it and writes frame index + input as output.
class ProbeCore : public PluginBase {
public:
    ProbeCore() {
        // Mono and stereo inputs are both accepted, but every output is stereo, which is what the
        // format test checks on each side.
        addMainIOPair(channelFormat::mono, channelFormat::stereo);
        addMainIOPair(channelFormat::stereo, channelFormat::stereo);
    }
    // Writes input channel 0 plus k to output channel k, so a test can tell whether the driver
    // copied every output back to the right channel and frame. It reads input slot 1 even for mono
    // input.
    bool processFrame(FrameRecord& frame) override {
        ++frames;
        frameIndices.push_back(frame.frameIndex);
        secondInput.push_back(frame.inputFrame[1]);
        positions.push_back(frame.transport ? frame.transport->samplePosition : 0);
        for (std::uint32_t k = 0; k < frame.outputChannelCount; ++k)
            frame.outputFrame[k] = frame.inputFrame[0] + static_cast<float>(k);
        return true;
    }
    bool reset(const ResetRecord& record) override {
        // Stores the sample rate before passing the record on to the base, whose reset the
        // transport test relies on.
        sampleRate = record.sampleRate;  // as a core does
        return PluginBase::reset(record);
    }
    bool beginBuffer(BufferRecord&) override {
        ++begins;
        return true;
    }
    bool endBuffer(BufferRecord&) override {
        ++ends;
        return true;
    }

    int frames = 0;
    int begins = 0;
    int ends = 0;
    std::vector<std::uint32_t> frameIndices;
    std::vector<float> secondInput;
    std::vector<std::uint64_t> positions;
};

// Owns the channel buffers and the pointer arrays that `record` points into. Inputs hold 100 ×
// channel + frame, so channel 1 at frame 3 holds 103. Outputs start at -99 so that a frame the
// driver never wrote would show.
struct Block {
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    std::vector<float*> inPointers;
    std::vector<float*> outPointers;
    BufferRecord record;

    Block(std::uint32_t inputs, std::uint32_t outputs, std::uint32_t frames)
        : in(inputs, std::vector<float>(frames)), out(outputs, std::vector<float>(frames, -99.0f)) {
        for (std::uint32_t c = 0; c < inputs; ++c) {
            for (std::uint32_t i = 0; i < frames; ++i) in[c][i] = static_cast<float>(100 * c + i);
            inPointers.push_back(in[c].data());
        }
        for (auto& channel : out) outPointers.push_back(channel.data());
        record.inputs = inPointers.data();
        record.outputs = outPointers.data();
        record.inputChannelCount = inputs;
        record.outputChannelCount = outputs;
        record.frameCount = frames;
        record.inputFormat = inputs;
        record.outputFormat = outputs;
    }
};

// With zero frames the buffer still opens and closes once, and no frame runs.
TEST(FrameDriver, EmptyBlockOnlyBeginsAndEnds) {
    ProbeCore core;
    Block block(2, 2, 0);
    EXPECT_TRUE(core.processBuffer(block.record));
    EXPECT_EQ(core.begins, 1);
    EXPECT_EQ(core.ends, 1);
    EXPECT_EQ(core.frames, 0);
}

TEST(FrameDriver, FramesRunInOrderAndOutputsAreCopiedBack) {
    ProbeCore core;
    Block block(2, 2, 5);
    core.processBuffer(block.record);
    EXPECT_EQ(core.frameIndices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(block.out[0][i], block.in[0][i]);
        EXPECT_EQ(block.out[1][i], block.in[0][i] + 1.0f);
    }
}

// The stereo block runs first so that slot 1 has once held a real sample; the mono block must then
// see 0 in that slot, not a stale value.
TEST(FrameDriver, MonoInputLeavesSecondInputSlotAtZero) {
    ProbeCore core;
    Block stereo(2, 2, 3);
    core.processBuffer(stereo.record);  // fills slot 1 once
    core.secondInput.clear();
    Block mono(1, 2, 4);
    core.processBuffer(mono.record);
    EXPECT_EQ(core.secondInput, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
}

// 64 frames starting at sample 1000 leave the position at 1064. The core sees 1000 on the first
// frame and 1063 on the last, and the time field ends at 64 / 48000 ≈ 0.00133 s.
TEST(FrameDriver, TransportAdvancesOneFramePerSample) {
    ProbeCore core;
    core.reset(ResetRecord{48000.0, 0});
    TransportInfo transport;
    transport.samplePosition = 1000;
    Block block(2, 2, 64);
    block.record.transport = &transport;
    core.processBuffer(block.record);
    EXPECT_EQ(transport.samplePosition, 1064u);
    EXPECT_NEAR(transport.timeSeconds, 64.0 / 48000.0, 1e-15);
    EXPECT_EQ(core.positions.front(), 1000u);
    EXPECT_EQ(core.positions.back(), 1063u);
}

TEST(FrameDriver, FormatsAreLookedUpPerSide) {
    ProbeCore core;
    EXPECT_TRUE(core.hasSupportedInputFormat(channelFormat::mono));
    EXPECT_TRUE(core.hasSupportedInputFormat(channelFormat::stereo));
    EXPECT_FALSE(core.hasSupportedOutputFormat(channelFormat::mono));
    // 7 is not among the formats registered in the constructor.
    EXPECT_FALSE(core.hasSupportedInputFormat(7));
}

// With no meter parameters the search returns null at once and sets the position to -1.
TEST(FrameDriver, NextParameterOfTypeWithoutMetersEndsAtOnce) {
    ProbeCore core;
    core.addParameter(new PluginParameter(1, "Level", "dB", kindDouble, 0.0, 1.0, 0.5, linearTaper, 2));
    core.buildParameterArrays();
    int position = 0;
    EXPECT_EQ(core.nextParameterOfType(position, kindMeter), nullptr);
    EXPECT_EQ(position, -1);
}

}  // namespace
