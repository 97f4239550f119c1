// A small harness that drives the amplifier core as the frame driver does, block by block.
#pragma once

#include "core/PluginCore.h"

#include <cstdint>
#include <memory>
#include <vector>

/// Output of a stereo run.
struct StereoOutput {
    std::vector<float> left;
    std::vector<float> right;
};

/// A core reset at a rate, with parameters set as the binding and the refresh set them.
class CoreRig {
public:
    explicit CoreRig(double rate = 48000.0) : core(std::make_unique<PluginCore>()) {
        core->reset(ResetRecord{rate, 0});
    }

    /// Stores a plain value and refreshes the bound variables, as the next host block would.
    void set(std::uint32_t id, double plain) {
        core->storePlainValue(id, plain);
        core->syncBoundVariables();
    }

    /// Runs signals through processBuffer in blocks of `block` frames with the given bus formats.
    StereoOutput run(const std::vector<float>& left, const std::vector<float>& right,
                     ChannelFormat input = channelFormat::stereo, ChannelFormat output = channelFormat::stereo,
                     std::uint32_t block = 64) {
        StereoOutput out{std::vector<float>(left.size(), 0.0f), std::vector<float>(left.size(), 0.0f)};
        for (std::size_t start = 0; start < left.size(); start += block) {
            const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(block, left.size() - start));
            float* inputs[2] = {const_cast<float*>(left.data() + start), const_cast<float*>(right.data() + start)};
            float* outputs[2] = {out.left.data() + start, out.right.data() + start};
            BufferRecord buffer;
            buffer.inputs = inputs;
            buffer.outputs = outputs;
            buffer.inputChannelCount = input;
            buffer.outputChannelCount = output;
            buffer.inputFormat = input;
            buffer.outputFormat = output;
            buffer.frameCount = frames;
            if (frameByFrame) core->PluginBase::processBuffer(buffer);
            else core->processBuffer(buffer);
        }
        return out;
    }

    /// The same signal on both inputs.
    StereoOutput run(const std::vector<float>& both) { return run(both, both); }

    std::unique_ptr<PluginCore> core;
    /// Drive the core through the base's frame driver (processFrame per frame) instead of its own
    /// block driver.
    bool frameByFrame = false;
};

/// Converts a double signal to float samples.
inline std::vector<float> toFloat(const std::vector<double>& signal) {
    return std::vector<float>(signal.begin(), signal.end());
}
