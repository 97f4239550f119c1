// The block driver: PluginCore runs a whole host block stage by stage instead of frame by frame.
//
// The frame driver of PluginBase calls processFrame once per frame; here the core takes the block
// itself and runs each step (routing, the sides, the cabinet, the output) over up to chunkFrames
// frames at a time. Every sample goes through the same arithmetic in the same order as in
// processFrame, so the output is the same frame for frame. The controls are read once per chunk.
#include "core/PluginCore.h"

#include "core/AmpSidePair.h"

#include <xmmintrin.h>

#include <algorithm>

namespace {

/// Flush-to-zero and denormals-are-zero (MXCSR bits 0x8040) on the calling thread for one block, the
/// caller's mode restored afterwards: a host's audio thread need not be the thread that initialised
/// the core, and decaying tails must not fall into slow denormal arithmetic there.
class FlushDenormalsForBlock {
public:
    FlushDenormalsForBlock() noexcept : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040u); }
    ~FlushDenormalsForBlock() { _mm_setcsr(saved); }
    FlushDenormalsForBlock(const FlushDenormalsForBlock&) = delete;
    FlushDenormalsForBlock& operator=(const FlushDenormalsForBlock&) = delete;

private:
    unsigned saved;
};

/// Input sample `channel` of frame `frame`, or 0 where the host delivers fewer channels (as the frame
/// driver's zeroed frame array gives).
float inputSample(const BufferRecord& buffer, std::uint32_t channel, std::uint32_t frame) noexcept {
    return channel < buffer.inputChannelCount ? buffer.inputs[channel][frame] : 0.0f;
}

/// Frames first ... first+count-1 of input `channel` into `samples`, zeros where the host delivers
/// fewer channels; one straight loop for each case, so the conversion runs on whole vectors.
void readInput(const BufferRecord& buffer, std::uint32_t channel, std::uint32_t first, int count,
               double* samples) noexcept {
    if (channel >= buffer.inputChannelCount) {
        std::fill_n(samples, count, 0.0);
        return;
    }
    const float* input = buffer.inputs[channel] + first;
    for (int i = 0; i < count; ++i) samples[i] = input[i];
}

/// out[i] = gain * samples[i] as a float, the gain each frame's product of the two tracks where they
/// are given (both or neither), else `fixedGain`.
void writeOutput(const double* samples, double fixedGain, const double* track, const double* otherTrack, int count,
                 float* out) noexcept {
    if (track) {
        for (int i = 0; i < count; ++i) out[i] = static_cast<float>(track[i] * otherTrack[i] * samples[i]);
        return;
    }
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>(fixedGain * samples[i]);
}

}  // namespace

bool PluginCore::processBuffer(BufferRecord& buffer) {
    const FlushDenormalsForBlock flushDenormals;
    beginBuffer(buffer);
    // The meters see the input before any output is written: a host may hand the same buffers in and out.
    levelMeters().measureInput(buffer.inputs, buffer.inputChannelCount, buffer.frameCount);
    // The core answers MIDI with nothing, but the queue still hands every frame's events over (its
    // generated events come with frame 0; without host events the later frames have nothing).
    if (buffer.midiQueue) {
        const std::uint32_t frames = buffer.midiQueue->eventCount() > 0 ? buffer.frameCount : 1;
        for (std::uint32_t i = 0; i < frames; ++i) buffer.midiQueue->deliverEvents(i);
    }

    const ChannelFormat input = buffer.inputFormat;
    const ChannelFormat output = buffer.outputFormat;
    const bool monoToMono = input == channelFormat::mono && output == channelFormat::mono;
    const bool handled = monoToMono || (output == channelFormat::stereo &&
                                        (input == channelFormat::mono || input == channelFormat::stereo));
    const std::uint32_t written = handled ? (monoToMono ? 1u : 2u) : 0u;

    // Chunks end where a moving control's point takes effect, but for the points of gains that glide
    // (with the sides at the host rate and no user impulse playing): those take effect at their
    // frames while each frame's gains are worked out, and the chunk runs with them. With a user
    // impulse playing, or with the gains inside oversampled sides ramping, the chunk runs frame by
    // frame.
    std::uint32_t point = 0;
    for (std::uint32_t first = 0, end = 0; first < buffer.frameCount; first = end) {
        for (; point < buffer.pointCount && buffer.points[point].offset <= first; ++point)
            applyParameterPoint(buffer.points[point]);
        end = std::min<std::uint32_t>(first + chunkFrames, buffer.frameCount);
        std::uint32_t inside = point;  // the gains' points within the chunk end before `inside`
        bool sidePoints = false;
        if (handled && oversampler.factor() == 1 && !userCabinets.stage().active())
            for (; inside < buffer.pointCount && buffer.points[inside].offset < end; ++inside) {
                const int gain = rampedGainAt(buffer.points[inside].id);
                if (gain < 0) break;
                sidePoints = sidePoints || insideSides(gain);
            }
        if (inside < buffer.pointCount) end = std::min(end, buffer.points[inside].offset);
        const int count = static_cast<int>(end - first);
        if (handled && (gainsMoving() || inside > point)) {
            const bool sidesMove = sideGainsMoving() || sidePoints;
            if (userCabinets.stage().active() || (sidesMove && oversampler.factor() > 1)) {
                processMovingChunk(buffer, first, count);
                continue;
            }
            // blocks, each frame with its own gains
            trackGains(first, count, sidesMove, buffer.points + point, inside - point);
            point = inside;
        }
        if (monoToMono) processMonoChunk(buffer, first, count);
        else if (handled) processStereoChunk(buffer, first, count);
        if (handled) {
            muteOutput(buffer, written, first, count);
            limitOutput(buffer, written, first, count);
        }
        outputGainsTracked = false;
        sideGainsTracked = false;
    }
    // Output channels the chain does not write are silent, as the frame driver's zeroed frame gives.
    for (std::uint32_t k = written; k < std::min(buffer.outputChannelCount, maxFrameChannels); ++k)
        std::fill_n(buffer.outputs[k], buffer.frameCount, 0.0f);
    for (std::uint32_t k = 0; k < std::min(buffer.sideChainOutputChannelCount, maxFrameChannels); ++k)
        std::fill_n(buffer.sideChainOutputs[k], buffer.frameCount, 0.0f);

    if (buffer.transport) {
        const double secondsPerFrame = 1.0 / sampleRate;
        for (std::uint32_t i = 0; i < buffer.frameCount; ++i) {
            buffer.transport->samplePosition += 1;
            buffer.transport->timeSeconds += secondsPerFrame;
        }
    }
    levelMeters().measureOutput(buffer.outputs, buffer.outputChannelCount, buffer.frameCount);
    endBuffer(buffer);
    return true;
}

void PluginCore::processStereoChunk(const BufferRecord& buffer, std::uint32_t first, int count) noexcept {
    // routing: Stereo, Left, Right, Swap; a mono input feeds both sides
    std::uint32_t leftChannel = 0, rightChannel = 0;
    if (buffer.inputFormat == channelFormat::stereo) {
        const std::int32_t routing = m_uInputChannel;
        leftChannel = routing == 0 || routing == 1 ? 0 : 1;
        rightChannel = routing == 0 || routing == 2 ? 1 : 0;
    }
    double* left = sideSignals[0].data();
    double* right = sideSignals[1].data();
    readInput(buffer, leftChannel, first, count, left);
    readInput(buffer, rightChannel, first, count, right);

    if (playerToolsOn()) playerInputs(left, right, count);
    const bool captures = captureSides.active();
    if (captures) {
        std::copy_n(left, count, captureInputs[0].data());
        std::copy_n(right, count, captureInputs[1].data());
    }
    runSides(left, right, count);
    if (captures) runCaptures(captureInputs[0].data(), captureInputs[1].data(), left, right, count);
    runCabinet(left, right, count);

    const double leftGain = gainRamps[0][volumeGain].current() * sides[0].outputScale;
    const double rightGain = gainRamps[1][volumeGain].current() * sides[1].outputScale;
    const bool monoOutput = m_uOutputChannel != 0;
    if (buffer.outputChannelCount > 0)
        writeOutput(left, leftGain, outputGainsTracked ? outputGains[0].data() : nullptr,
                    outputGainsTracked ? outputGains[4].data() : nullptr, count, buffer.outputs[0] + first);
    if (buffer.outputChannelCount > 1) {
        // a mono output carries the left result on both channels
        if (monoOutput) std::copy_n(buffer.outputs[0] + first, count, buffer.outputs[1] + first);
        else
            writeOutput(right, rightGain, outputGainsTracked ? outputGains[1].data() : nullptr,
                        outputGainsTracked ? outputGains[5].data() : nullptr, count, buffer.outputs[1] + first);
    }
}

void PluginCore::processMonoChunk(const BufferRecord& buffer, std::uint32_t first, int count) noexcept {
    double* left = sideSignals[0].data();
    double* right = sideSignals[1].data();
    const SideFrameSettings settings = frameSettings(0);
    const bool toolsOn = playerToolsOn();
    const bool captures = captureSides.active();
    double* sideInput = captureInputs[0].data();
    if (oversampler.factor() > 1) {
        for (int i = 0; i < count; ++i) {
            const double input = inputSample(buffer, 0, first + i);
            left[i] = toolsOn ? playerInput(0, input) : input;
        }
        if (captures) std::copy_n(left, count, sideInput);
        runLeftSideOversampled(left, count);
    } else {
        SideFrameSettings now = settings;
        AmpSide& side = sides[0];
        const SideGainTracks& tracks = sideTracks[0];
        for (int i = 0; i < count; ++i) {
            if (sideGainsTracked) {
                now.trim = tracks.trim[i];
                now.stage1Push = tracks.stage1Push[i];
                now.stage2Push = tracks.stage2Push[i];
                now.powerPush = tracks.powerPush[i];
                side.negativeScale = tracks.negativeScale[i];
                side.powerOutputScale = tracks.powerOutputScale[i];
            }
            const double input = inputSample(buffer, 0, first + i);
            const double gated = toolsOn ? playerInput(0, input) : input;
            if (captures) sideInput[i] = gated;
            left[i] = side.process(gated, now);
        }
        fadeInAfterSwitch(left, nullptr, count);
    }
    if (captures) runCaptures(sideInput, nullptr, left, nullptr, count);
    // the cabinet runs (left, left); only its left result is used
    std::copy_n(left, count, right);
    runCabinet(left, right, count);

    const double gain = gainRamps[0][volumeGain].current() * sides[0].outputScale;
    if (buffer.outputChannelCount > 0)
        for (int i = 0; i < count; ++i) {
            const double now = outputGainsTracked ? outputGains[0][i] * outputGains[4][i] : gain;
            buffer.outputs[0][first + i] = static_cast<float>(now * left[i]);
        }
}

void PluginCore::runSides(double* left, double* right, int count) noexcept {
    if (oversampler.factor() > 1) {
        runSidesOversampled(left, right, count);
        return;
    }
    const SideFrameSettings leftSettings = frameSettings(0);
    const SideFrameSettings rightSettings = frameSettings(1);
    processSidePair(sides[0], sides[1], leftSettings, rightSettings, left, right, count,
                    sideGainsTracked ? sideTracks : nullptr);
    fadeInAfterSwitch(left, right, count);
}

void PluginCore::runCabinet(double* left, double* right, int count) noexcept {
    if (m_uCabsONOFF == 0) return;
    if (userCabinets.stage().active()) {
        // A user impulse plays on a side, or the sides change over: frame by frame through the stage.
        for (int i = 0; i < count; ++i) runCabinet(left[i], right[i]);
        return;
    }
    const double leftGain = gainRamps[0][toneGain].current();
    const double rightGain = gainRamps[1][toneGain].current();
    if (!cabinet.processBlock(m_uToneMode, left, right, count)) return;
    for (int i = 0; i < count; ++i) {
        left[i] *= outputGainsTracked ? outputGains[2][i] : leftGain;
        right[i] *= outputGainsTracked ? outputGains[3][i] : rightGain;
    }
}
